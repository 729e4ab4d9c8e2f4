// The meeting mini-window against a fake bridge: its options, opening or focusing it, its
// fallback, and pinning.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { isPinned, miniWindowOptions, openMiniWindow, PINNED_KEY, setPinned } from '../../src/windows/mini-window.js';
import { fakeBridge } from '../../test-support/fake-bridge.js';
import { memoryStorage } from '../../test-support/memory-storage.js';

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

function catchEvents() {
  const events = [];
  globalThis.dispatchEvent = (event) => events.push([event.type, event.detail]);
  return events;
}

test('the mini-window is focused when open, else created with the pinning the user chose', async () => {
  const cases = [
    { name: 'already open', answers: { 'plugin:window|get_all_windows': ['main', 'meeting-n_1'] }, stored: {},
      calls: [['plugin:window|get_all_windows', undefined], ['plugin:window|set_focus', { label: 'meeting-n_1' }]] },
    { name: 'not open, pinned by default', answers: { 'plugin:window|get_all_windows': ['main', 'meeting-n_2'] }, stored: {},
      calls: [['plugin:window|get_all_windows', undefined],
              ['plugin:webview|create_webview_window', { options: miniWindowOptions('n_1', true) }]] },
    { name: 'listing refused, unpinned', answers: { 'plugin:window|get_all_windows': new Error('no listing') },
      stored: { [PINNED_KEY]: 'false' },
      calls: [['plugin:window|get_all_windows', undefined],
              ['plugin:webview|create_webview_window', { options: miniWindowOptions('n_1', false) }]] },
  ];
  for (const { name, answers, stored, calls } of cases) {
    const bridge = fakeBridge(answers);
    globalThis.localStorage = memoryStorage(stored);
    const events = catchEvents();
    assert.equal(await openMiniWindow('n_1'), true, name);
    assert.deepEqual(bridge.calls, calls, name);
    assert.deepEqual(events, [], name);
  }
});

test('a mini-window that cannot open leaves the recorder in the current window and says why', async () => {
  const bridge = fakeBridge({
    'plugin:window|get_all_windows': ['main'],
    'plugin:webview|create_webview_window': new Error('a window labelled `meeting-n_1` already exists'),
  });
  globalThis.localStorage = memoryStorage();
  const events = catchEvents();
  await assert.rejects(openMiniWindow('n_1'), /already exists/);
  assert.deepEqual(events, [['quorix:meeting-popout', { noteId: 'n_1' }]]);
  assert.equal(bridge.calls.length, 2);
});

test('unpinning keeps the mini-window off the top and remembers it', async () => {
  const bridge = fakeBridge();
  globalThis.localStorage = memoryStorage();
  await setPinned('meeting-n_1', false);
  await setPinned('meeting-n_1', true);
  assert.deepEqual(bridge.calls, [['plugin:window|set_always_on_top', { label: 'meeting-n_1', value: false }],
                                  ['plugin:window|set_always_on_top', { label: 'meeting-n_1', value: true }]]);
  assert.equal(globalThis.localStorage.map.get(PINNED_KEY), 'true');
});
