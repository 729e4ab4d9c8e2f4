// Note pop-outs against a fake bridge: focused when open, else opened; the windows' messages.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { popoutOptions } from '../../src/windows/labels.js';
import { onPopoutMessage, openPopout, sendPopoutMessage } from '../../src/windows/popouts.js';
import { fakeBridge } from '../../test-support/fake-bridge.js';

const here = { pathname: '/index.html', search: '' };

test('a note\'s pop-out is focused when a window of its label is open (as a label or a description), else opened', async (t) => {
  t.after(() => { delete globalThis.__QUORIX_IPC__; });
  const cases = [
    ['listed as labels', ['main', 'popout-n_1'], 'focused'],
    ['listed as descriptions', [{ label: 'main' }, { label: 'popout-n_1' }], 'focused'],
    ['another note\'s window', [{ label: 'popout-n_2' }, null], 'opened'],
    ['no listing', new Error('no listing'), 'opened'],
  ];
  for (const [what, listing, want] of cases) {
    const bridge = fakeBridge({ 'plugin:window|get_all_windows': listing });
    assert.equal(await openPopout('n_1', 'Plan', here), want, what);
    const [name, args] = bridge.calls.at(-1);
    if (want === 'focused') assert.deepEqual([name, args], ['plugin:window|set_focus', { label: 'popout-n_1' }], what);
    else assert.deepEqual([name, args], ['plugin:webview|create_webview_window', { options: popoutOptions('n_1', 'Plan', here) }], what);
  }
  fakeBridge({ 'plugin:window|get_all_windows': [], 'plugin:webview|create_webview_window': new Error('no more windows') });
  await assert.rejects(openPopout('n_1', 'Plan', here), /no more windows/);
});

test('only the known messages travel between the windows', async (t) => {
  t.after(() => { delete globalThis.__QUORIX_IPC__; });
  const bridge = fakeBridge();
  const heard = [];
  onPopoutMessage((message) => heard.push(message.kind));
  await sendPopoutMessage('hello', { noteId: 'n_1', label: 'popout-n_1' });
  await sendPopoutMessage('take-over', { noteId: 'n_1' });
  assert.deepEqual(bridge.emitted, [['quorix:popout', { kind: 'hello', noteId: 'n_1', label: 'popout-n_1' }]]);
  for (const payload of [{ kind: 'bye', noteId: 'n_1' }, { kind: 'take-over' }, null, 'ping']) await bridge.dispatch('quorix:popout', payload);
  assert.deepEqual(heard, ['bye']);
});
