// The storage panel's parts: the folder picker, the copy's progress, the mode as it is told.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { translate } from '../../src/i18n/i18n.js';
import { percent, pickFolder, storageModeText } from '../../src/settings/storage.js';

test('migration progress in percent', () => {
  const cases = [[{ copied: 0, total: 0 }, 0], [{ copied: 50, total: 200 }, 25], [{ copied: 199, total: 200 }, 99],
                 [{ copied: 300, total: 200 }, 100], [null, 0]];
  for (const [progress, expected] of cases) assert.equal(percent(progress), expected);
});

test('the folder picker: a path, the first of a list, null on cancel', async () => {
  const asked = [];
  const answering = (answer) => async (name, args) => { asked.push([name, args.options.directory]); return answer; };
  assert.equal(await pickFolder(answering('/data/new')), '/data/new');
  assert.equal(await pickFolder(answering(['/data/a', '/data/b'])), '/data/a');
  assert.equal(await pickFolder(answering(null)), null);
  assert.equal(await pickFolder(answering('')), null);
  assert.deepEqual(asked[0], ['plugin:dialog|open', true]);
});

test('the storage mode as the panel says it: no iCloud on Linux', () => {
  const cases = [
    ['icloud', 'Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15', 'storage.icloudLinux'],
    ['icloud', 'Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7)', 'storage.icloud'],
    ['local', 'Mozilla/5.0 (X11; Linux x86_64)', 'storage.local'],
    ['', 'Mozilla/5.0 (X11; Linux x86_64)', 'storage.local'],
  ];
  for (const [mode, agent, key] of cases) assert.equal(storageModeText(mode, agent), translate('en-US', key), `${mode} ${agent}`);
});
