import assert from 'node:assert/strict';
import { test } from 'node:test';
import { resolveApiBase, SAVED_KEY } from '../src/app/api-base.js';
import { parseRoute } from '../src/app/route.js';
import { translate } from '../src/i18n/i18n.js';
import { TEXTS } from '../src/i18n/texts.js';
import { isPinned, miniWindowOptions, PINNED_KEY } from '../src/recorder/mini-window.js';

function memoryStorage(initial = {}) {
  const map = new Map(Object.entries(initial));
  return { getItem: (k) => (map.has(k) ? map.get(k) : null), setItem: (k, v) => map.set(k, String(v)), map };
}

test('server address: the global (saved as a copy), else the saved copy, else none', () => {
  const storage = memoryStorage();
  assert.equal(resolveApiBase('http://127.0.0.1:38081', storage), 'http://127.0.0.1:38081/api');
  assert.equal(storage.map.get(SAVED_KEY), 'http://127.0.0.1:38081');
  assert.equal(resolveApiBase(undefined, storage), 'http://127.0.0.1:38081/api');
  assert.equal(resolveApiBase('', memoryStorage({ [SAVED_KEY]: 'http://127.0.0.1:38090/' })), 'http://127.0.0.1:38090/api');
  assert.equal(resolveApiBase(undefined, memoryStorage()), null);
  const refusing = { getItem() { throw new Error('denied'); }, setItem() { throw new Error('denied'); } };
  assert.equal(resolveApiBase('http://127.0.0.1:38082', refusing), 'http://127.0.0.1:38082/api');
  assert.equal(resolveApiBase(undefined, refusing), null);
});

test('routes from hash and query', () => {
  const cases = [
    ['#/meeting/n_1', '?popout=1', { view: 'meeting', noteId: 'n_1', popout: true }],
    ['#/meeting/a%2Fb', '', { view: 'meeting', noteId: 'a/b', popout: false }],
    ['#/note/n_2?lang=zh-CN', '', { view: 'note', noteId: 'n_2', popout: false }],
    ['#/meeting/%E0%A4', '', { view: 'meeting', noteId: '%E0%A4', popout: false }],
    ['', '', { view: 'notes', noteId: null, popout: false }],
    ['#/elsewhere', '?popout=0', { view: 'notes', noteId: null, popout: false }],
  ];
  for (const [hash, search, want] of cases) assert.deepEqual(parseRoute(hash, search), want, hash);
});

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

test('the meeting mini-window: label, route, size, title, pinning', () => {
  assert.deepEqual(miniWindowOptions('n_1', true), {
    label: 'meeting-n_1', url: 'index.html?popout=1#/meeting/n_1', title: '会议录音',
    width: 380, height: 240, resizable: true, alwaysOnTop: true,
  });
  assert.equal(miniWindowOptions('n_1', false).alwaysOnTop, false);
  assert.equal(isPinned(memoryStorage()), true, 'missing means pinned');
  assert.equal(isPinned(memoryStorage({ [PINNED_KEY]: 'false' })), false);
  assert.equal(isPinned(memoryStorage({ [PINNED_KEY]: 'true' })), true);
});
