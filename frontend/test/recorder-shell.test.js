// The recorder's calls to the framework against a fake bridge: opening or focusing the meeting
// mini-window, its fallback, pinning, and the flush listener registered with the framework.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { miniWindowOptions, openMiniWindow, PINNED_KEY, setPinned } from '../src/recorder/mini-window.js';

function fakeBridge(answers = {}) {
  const calls = [];
  const handlers = new Map();
  let nextId = 1;
  globalThis.__QUORIX_IPC__ = {
    invoke: async (name, args) => {
      calls.push([name, args]);
      const answer = answers[name];
      if (answer instanceof Error) throw answer;
      return answer ?? null;
    },
    listen: (event, handler) => {
      handlers.set(nextId, { event, handler });
      return nextId++;
    },
    unlisten: (id) => handlers.delete(id),
  };
  const dispatch = async (event) => {
    for (const listener of handlers.values()) if (listener.event === event) await listener.handler({ event, payload: null });
  };
  return { calls, handlers, dispatch };
}

function memoryStorage(initial = {}) {
  const map = new Map(Object.entries(initial));
  return { getItem: (k) => (map.has(k) ? map.get(k) : null), setItem: (k, v) => map.set(k, String(v)), map };
}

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

// The controller listens from its first recording on, even one that could not start.
async function firstRecording(bridge, variant) {
  globalThis.localStorage = memoryStorage();
  const { startRecording } = await import(`../src/recorder/controller.js?${variant}`);
  const messages = [];
  const recording = await startRecording('n_1', null, {
    getUserMedia: async () => { throw new Error('no microphone'); },
    notify: (key) => messages.push(key),
  });
  assert.equal(recording, null);
  assert.deepEqual(messages, ['recorder.micFailed']);
  await new Promise((resolve) => setImmediate(resolve));
  return [...bridge.handlers].filter(([, listener]) => listener.event === 'quorix:recording-flush');
}

test('the flush request is listened to through the framework and always answered', async () => {
  const bridge = fakeBridge();
  const listening = await firstRecording(bridge, 'framework');
  assert.equal(listening.length, 1);
  assert.deepEqual(bridge.calls.filter(([name]) => name.startsWith('plugin:event')),
                   [['plugin:event|listen', { event: 'quorix:recording-flush', handler: listening[0][0] }]]);
  await bridge.dispatch('quorix:recording-flush');
  assert.deepEqual(bridge.calls.at(-1), ['recording_flush_done', undefined]);
});

test('when the framework refuses the listener, the bridge still delivers the flush request', async () => {
  const bridge = fakeBridge({ 'plugin:event|listen': new Error('plugin:event|listen not allowed') });
  const listening = await firstRecording(bridge, 'refused');
  assert.equal(listening.length, 1);
  await bridge.dispatch('quorix:recording-flush');
  assert.deepEqual(bridge.calls.at(-1), ['recording_flush_done', undefined]);
});
