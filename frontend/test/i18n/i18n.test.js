// The page's texts in both languages.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { translate } from '../../src/i18n/i18n.js';
import { TEXTS } from '../../src/i18n/texts.js';

test('both languages have every text, with the same marks', () => {
  const marks = (text) => [...text.matchAll(/\{(\w+)\}/g)].map((m) => m[1]).sort();
  const zh = TEXTS['zh-CN'];
  const en = TEXTS['en-US'];
  assert.deepEqual(Object.keys(zh).sort(), Object.keys(en).sort());
  for (const key of Object.keys(en)) assert.deepEqual(marks(zh[key]), marks(en[key]), key);
  assert.equal(translate('zh-CN', 'recorder.saved', { name: 'a.m4a' }), '录音已保存为附件 a.m4a');
  assert.equal(translate('fr', 'note.saved'), 'Saved');
  assert.equal(translate('en-US', 'no.such.key'), 'no.such.key');
  assert.equal(translate('en-US', 'notes.loadFailed', {}), 'Could not read the notes: {error}');
});
