// The meeting mini-window against a fake bridge: its options, opening or focusing it, its
// fallback, and pinning.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { setLanguage } from '../../src/i18n/i18n.js';
import { besideFrame, isPinned, miniWindowOptions, openMiniWindow, PINNED_KEY, setPinned } from '../../src/windows/mini-window.js';
import { fakeBridge } from '../../test-support/fake-bridge.js';
import { memoryStorage } from '../../test-support/memory-storage.js';

test('the meeting mini-window: label, route, size, title in the page\'s language, pinning', () => {
  setLanguage('zh-CN');
  assert.deepEqual(miniWindowOptions('n_1', true), {
    label: 'meeting-n_1', url: 'index.html?popout=1#/meeting/n_1', title: '会议录音',
    width: 380, height: 240, resizable: true, alwaysOnTop: true,
  });
  assert.equal(miniWindowOptions('n_1', false).alwaysOnTop, false);
  assert.equal(isPinned(memoryStorage()), true, 'missing means pinned');
  assert.equal(isPinned(memoryStorage({ [PINNED_KEY]: 'false' })), false);
  assert.equal(isPinned(memoryStorage({ [PINNED_KEY]: 'true' })), true);
  setLanguage('en-US');
  assert.equal(miniWindowOptions('n_1', true).title, 'Meeting recording');
});

test('the mini-window goes beside the window it was opened from, inside the monitor', () => {
  const monitor = (x, y, width, height, scaleFactor = 1) => ({ scaleFactor, workArea: { position: { x, y }, size: { width, height } } });
  const size = { width: 380, height: 240 };
  const cases = [
    ['room on the right', { x: 100, y: 80, width: 800, height: 600 }, monitor(0, 0, 1920, 1080), { x: 912, y: 80 }],
    ['main fills the right: on the left', { x: 900, y: 50, width: 1000, height: 700 }, monitor(0, 0, 1920, 1080), { x: 508, y: 50 }],
    ['no room on either side: over its right edge', { x: 0, y: 0, width: 1920, height: 1080 }, monitor(0, 0, 1920, 1080), { x: 1540, y: 0 }],
    ['low on the screen: lifted into the work area', { x: 100, y: 1000, width: 800, height: 600 }, monitor(0, 0, 1920, 1080), { x: 912, y: 840 }],
    ['second monitor to the right', { x: 2000, y: 100, width: 800, height: 600 }, monitor(1920, 0, 1920, 1080), { x: 2812, y: 100 }],
    ['scale 2: logical pixels', { x: 200, y: 160, width: 1600, height: 1200 }, monitor(0, 0, 3840, 2160, 2), { x: 912, y: 80 }],
  ];
  for (const [name, frame, screen, want] of cases) assert.deepEqual(besideFrame(frame, screen, size), want, name);
});

function catchEvents() {
  const events = [];
  globalThis.dispatchEvent = (event) => events.push([event.type, event.detail]);
  return events;
}

const placeCalls = ['outer_position', 'outer_size', 'current_monitor'].map((name) => [`plugin:window|${name}`, undefined]);

test('the mini-window is focused when open, else created with the pinning the user chose', async () => {
  const cases = [
    { name: 'already open', answers: { 'plugin:window|get_all_windows': ['main', 'meeting-n_1'] }, stored: {},
      calls: [['plugin:window|get_all_windows', undefined], ['plugin:window|set_focus', { label: 'meeting-n_1' }]] },
    { name: 'not open, pinned by default, beside its window', stored: {},
      answers: {
        'plugin:window|get_all_windows': ['main', 'meeting-n_2'],
        'plugin:window|outer_position': { x: 100, y: 80 }, 'plugin:window|outer_size': { width: 800, height: 600 },
        'plugin:window|current_monitor': { scaleFactor: 1, workArea: { position: { x: 0, y: 0 }, size: { width: 1920, height: 1080 } } },
      },
      calls: [['plugin:window|get_all_windows', undefined], ...placeCalls,
              ['plugin:webview|create_webview_window', { options: { ...miniWindowOptions('n_1', true), x: 912, y: 80 } }]] },
    { name: 'listing and place refused (Wayland), unpinned: the desktop places it', stored: { [PINNED_KEY]: 'false' },
      answers: { 'plugin:window|get_all_windows': new Error('no listing'), 'plugin:window|outer_position': new Error('not available on Wayland') },
      calls: [['plugin:window|get_all_windows', undefined], ...placeCalls,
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
  assert.equal(bridge.calls.at(-1)[0], 'plugin:webview|create_webview_window');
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
