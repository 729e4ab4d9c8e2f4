// The application's one recording as a page's controller sees it, against a fake bridge: the
// flush listener registered with the framework, and the recording the windows share.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { fakeBridge } from '../../test-support/fake-bridge.js';
import { memoryStorage } from '../../test-support/memory-storage.js';

// The controller of a fresh page (its own module instance), with a microphone and encoder that
// work, against the fake bridge. Another window is played by `others`: it hears what this page
// emits and may answer through the bridge.
async function pageWithRecorder(bridge, variant) {
  globalThis.localStorage = memoryStorage();
  const controller = await import(`../../src/recorder/controller.js?${variant}`);
  const messages = [];
  const deps = {
    getUserMedia: async () => ({ getTracks: () => [] }),
    startRecorder: async (stream, audio, handlers) => ({
      pause() {}, resume() {}, requestData() {}, stop: async () => handlers.onData(new Uint8Array([1])),
    }),
    saveAttachment: async (noteId, name) => ({ id: 'a1', name }),
    noteSaved: async () => {},
    notify: (key) => messages.push(key),
  };
  return { ...controller, messages, deps };
}

const flushListeners = (bridge) => [...bridge.handlers].filter(([, listener]) => listener.event === 'quorix:recording-flush');

const settle = () => new Promise((resolve) => setImmediate(resolve));

test('the flush request is listened to through the framework and answered only by the page that holds the recording', async () => {
  for (const [variant, answers] of [['framework', {}],
                                    ['refused', { 'plugin:event|listen': new Error('plugin:event|listen not allowed') }]]) {
    const bridge = fakeBridge(answers);
    const page = await pageWithRecorder(bridge, `flush-${variant}`);
    // A first recording that cannot start: the page listens from then on, but holds nothing.
    assert.equal(await page.startRecording('n_1', null, { ...page.deps, getUserMedia: async () => { throw new Error('no microphone'); } }), null);
    await settle();
    assert.equal(flushListeners(bridge).length, 1, variant);
    if (variant === 'framework') {
      assert.deepEqual(bridge.calls.filter(([name]) => name.startsWith('plugin:event')),
                       [['plugin:event|listen', { event: 'quorix:recording-flush', handler: flushListeners(bridge)[0][0] }]]);
    }
    await bridge.dispatch('quorix:recording-flush');
    assert.equal(bridge.calls.some(([name]) => name === 'recording_flush_done'), false,
                 `${variant}: a page without the recording must not end another window's flush`);

    const recording = await page.startRecording('n_1', null, page.deps);
    assert.equal(recording.state, 'recording', variant);
    await bridge.dispatch('quorix:recording-flush');
    assert.equal(recording.state, 'idle', `${variant}: stopped and saved first`);
    const names = bridge.calls.map(([name]) => name);
    assert.equal(names.at(-1), 'recording_flush_done', variant);
    assert.ok(names.lastIndexOf('recording_discard') < names.lastIndexOf('recording_flush_done'), variant);
  }
});

test('one recording per application: another window\'s recording is shown, controlled from here, and blocks a second one', async () => {
  const bridge = fakeBridge({ recording_is_live: true });
  const page = await pageWithRecorder(bridge, 'elsewhere');
  const other = { kind: 'state', from: 'other-window', sessionId: 'rec_live', noteId: 'n_1', state: 'recording', elapsedMs: 4200, level: 0.5 };
  // The window that records answers when asked.
  bridge.onEmit = (event, payload) => {
    if (event === 'quorix:recording' && payload.kind === 'ask') bridge.dispatch('quorix:recording', other);
  };
  assert.equal(await page.startRecording('n_2', null, page.deps), null);
  assert.deepEqual(page.messages, ['recorder.busy']);
  assert.equal(bridge.calls.some(([name]) => name === 'recording_write_meta'), false, 'nothing of a second recording was written');

  const shown = page.currentRecording();
  assert.equal(shown.sessionId, 'rec_live');
  assert.equal(shown.noteId, 'n_1');
  assert.ok(shown.elapsedMs() >= 4200);
  shown.stop();
  await settle();
  assert.deepEqual(bridge.emitted.at(-1)[1], { kind: 'control', from: bridge.emitted.at(-1)[1].from, action: 'stop', sessionId: 'rec_live' });

  // Its session is not offered for recovery; an older one of the same note is.
  bridge.answers.recording_list_sessions = [
    { sessionId: 'rec_live', noteId: 'n_1', durationMs: 4000, startedAt: 1 },
    { sessionId: 'rec_old', noteId: 'n_1', durationMs: 2000, startedAt: 1 },
  ];
  assert.equal((await page.findRecovery('n_1')).sessionId, 'rec_old');
  // Once it has ended, the windows show nothing live.
  await bridge.dispatch('quorix:recording', { ...other, state: 'idle' });
  assert.equal(page.currentRecording(), null);
});

test('a live session whose window cannot be told is never offered; a live flag nobody answers for does not block recording', async () => {
  const bridge = fakeBridge({ recording_is_live: true,
                              recording_list_sessions: [{ sessionId: 'rec_live', noteId: 'n_1', durationMs: 0, startedAt: 1 }] });
  const page = await pageWithRecorder(bridge, 'silent');
  assert.equal(await page.findRecovery('n_1'), null);
  const recording = await page.startRecording('n_1', null, page.deps);
  assert.equal(recording?.state, 'recording', page.messages.join());
  await recording.stop();
});

test('the holder carries out what other windows ask, and tells them its state', async () => {
  const bridge = fakeBridge();
  const page = await pageWithRecorder(bridge, 'holder');
  const recording = await page.startRecording('n_1', null, page.deps);
  const states = () => bridge.emitted.filter(([, m]) => m.kind === 'state').map(([, m]) => m.state);
  await settle();
  assert.deepEqual(states(), ['recording']);
  const ask = (action) => bridge.dispatch('quorix:recording', { kind: 'control', from: 'mini', action, sessionId: recording.sessionId });
  await ask('pause');
  assert.equal(recording.state, 'paused');
  await bridge.dispatch('quorix:recording', { kind: 'control', from: 'mini', action: 'stop', sessionId: 'rec_another' });
  assert.equal(recording.state, 'paused', 'a request for another session is ignored');
  await bridge.dispatch('quorix:recording', { kind: 'ask', from: 'mini' });
  await settle();
  assert.equal(states().at(-1), 'paused');
  await ask('stop');
  await recording.stopping;
  await settle();
  assert.deepEqual(states().slice(-2), ['stopping', 'idle']);
});
