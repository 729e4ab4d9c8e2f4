// The editor's save state: told at every key, written into the page only when it changes.
import assert from 'node:assert/strict';
import { before, test } from 'node:test';
import { JSDOM } from 'jsdom';

let window;
let editorStatus;
before(async () => {
  ({ window } = new JSDOM('<!doctype html><body></body>'));
  globalThis.document = window.document;
  ({ editorStatus } = await import('../../src/editor/status.js'));
});

test('a state told again leaves the bar untouched; a new state and its text are shown', async () => {
  const saved = [];
  const status = editorStatus({ saved: (note) => saved.push(note.revision), openCopy: null });
  window.document.body.append(status.state);
  const mutations = [];
  const watch = new window.MutationObserver((records) => mutations.push(...records));
  watch.observe(status.state, { attributes: true, childList: true, characterData: true, subtree: true });
  const flushed = () => new Promise((resolve) => setTimeout(resolve));

  status.report('editing');
  const editing = status.state.textContent;
  await flushed();
  assert.ok(editing.length > 0);
  assert.ok(mutations.length > 0, 'the first report is shown');
  mutations.length = 0;
  for (let key = 0; key < 5; key += 1) status.report('editing');
  await flushed();
  assert.deepEqual(mutations, [], 'keys after the first change nothing in the page');

  const steps = [['saving', {}], ['saved', { note: { revision: 2 } }], ['editing', {}], ['saved', { note: { revision: 3 } }]];
  const texts = [];
  for (const [kind, detail] of steps) {
    status.report(kind, detail);
    texts.push([status.state.dataset.state, status.state.textContent]);
  }
  assert.deepEqual(texts.map(([kind]) => kind), ['saving', 'saved', 'editing', 'saved']);
  assert.equal(texts[2][1], editing);
  assert.notEqual(texts[0][1], texts[1][1]);
  assert.notEqual(texts[1][1], editing);
  assert.deepEqual(saved, [2, 3], 'every stored note is passed on, also when the text stays');
  status.report('saved', { note: { revision: 4 } });
  assert.deepEqual(saved, [2, 3, 4]);
});
