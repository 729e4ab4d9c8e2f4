// A whole recording against a fake shell, server, microphone and encoder: which commands the page
// sends, in which order, with which arguments, and what it makes of their answers.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { MeetingRecording, STOP_WAIT_MS } from '../../src/recorder/session.js';

const T0 = 1_733_821_200_000;

function harness({ answers = {}, settings = {}, systemAudioAvailable = true, recorder = {}, save } = {}) {
  const calls = [];
  const messages = [];
  const saved = [];
  const intervals = new Map();
  let nextTimer = 1;
  let clock = T0;
  const fakeRecorder = {
    handlers: null,
    pause() { this.paused = true; },
    resume() { this.paused = false; },
    requestData() {},
    stop: recorder.stop ?? (async () => { fakeRecorder.handlers.onData(new Uint8Array([9, 9])); }),
  };
  const deps = {
    invoke: async (name, args) => {
      calls.push([name, args]);
      const answer = answers[name];
      if (answer instanceof Error) throw answer;
      return typeof answer === 'function' ? answer(args) : answer ?? null;
    },
    getUserMedia: async (constraints) => {
      calls.push(['getUserMedia', constraints]);
      if (answers.getUserMedia instanceof Error) throw answers.getUserMedia;
      return { getTracks: () => [] };
    },
    startRecorder: async (stream, audio, handlers) => {
      fakeRecorder.handlers = handlers;
      if (recorder.failStart) throw new Error('no encoder');
      return fakeRecorder;
    },
    saveAttachment: save ?? (async (noteId, name, bytes, type) => {
      calls.push(['save', { noteId, name, type, size: bytes.length }]);
      return { id: 'att1', name };
    }),
    noteSaved: async (noteId, attachment) => { saved.push([noteId, attachment.id]); calls.push(['noteSaved']); },
    settings: { get: (key) => settings[key] ?? null },
    systemAudioAvailable,
    notify: (key, values) => messages.push([key, values]),
    now: () => clock,
    setInterval: (fn, ms) => { intervals.set(nextTimer, { fn, ms }); return nextTimer++; },
    clearInterval: (id) => intervals.delete(id),
    setTimeout: (fn, ms) => (ms === STOP_WAIT_MS && recorder.hangs ? (fn(), 0) : 0),
    clearTimeout: () => {},
  };
  return {
    deps, calls, messages, saved, fakeRecorder,
    advance(ms) { clock += ms; },
    async fire(period) {
      for (const { fn, ms } of [...intervals.values()]) if (ms === period) await fn();
    },
    names: () => calls.map(([name]) => name),
    args: (name) => calls.filter(([n]) => n === name).map(([, a]) => a),
  };
}

test('microphone only: meta at 0 then live, chunks in order, pauses excluded, mix without a track, webm fallback, save, discard, live off', async () => {
  const h = harness({ answers: { screen_audio_mix: new ArrayBuffer(0), recording_read_session: new Uint8Array([1, 2, 3]).buffer } });
  const rec = new MeetingRecording(h.deps, 'n1');
  assert.equal(await rec.start({}), true);
  assert.match(rec.sessionId, /^rec_[0-9a-f]{32}$/);
  assert.deepEqual(h.names().slice(0, 3), ['getUserMedia', 'recording_write_meta', 'recording_set_live']);
  assert.deepEqual(h.args('getUserMedia')[0].audio,
                   { channelCount: 1, echoCancellation: true, noiseSuppression: true, autoGainControl: false });
  assert.deepEqual(h.args('recording_write_meta')[0], { sessionId: rec.sessionId, noteId: 'n1', durationMs: 0, startedAt: T0 });
  assert.deepEqual(h.args('recording_set_live')[0], { live: true });

  h.fakeRecorder.handlers.onData(new Uint8Array([1, 2]));
  h.fakeRecorder.handlers.onData(new Uint8Array([]));
  h.advance(5000);
  await h.fire(5000);
  rec.pause();
  h.advance(7000);
  await h.fire(5000);
  rec.resume();
  h.advance(3000);
  h.fakeRecorder.handlers.onData(new Uint8Array([3]));
  assert.deepEqual(h.args('recording_write_meta').map((a) => a.durationMs), [0, 5000, 5000]);

  await rec.stop();
  assert.deepEqual(h.args('recording_write_chunk').map(({ seq, bytes }) => [seq, bytes]),
                   [[0, [1, 2]], [1, [3]], [2, [9, 9]]]);
  assert.equal(h.args('recording_write_meta').at(-1).durationMs, 8000);
  assert.deepEqual(h.args('screen_audio_mix'), [{ sessionId: rec.sessionId, systemPath: null, offsetMs: 0, mutedRanges: [] }]);
  assert.deepEqual(h.args('save'), [{ noteId: 'n1', name: `meeting-${rec.sessionId}.webm`, type: 'audio/webm', size: 3 }]);
  const tail = h.names().slice(h.names().indexOf('screen_audio_mix'));
  assert.deepEqual(tail, ['screen_audio_mix', 'recording_read_session', 'save', 'recording_discard', 'noteSaved', 'recording_set_live']);
  assert.deepEqual(h.args('recording_set_live').at(-1), { live: false });
  assert.equal(h.names().includes('screen_audio_start'), false);
  assert.equal(rec.state, 'idle');
});

test('system audio: captured, muted while unsafe, aligned, mixed to m4a', async () => {
  let kind = 'headset';
  const h = harness({
    settings: { 'quorix.recording.systemAudio': '1' },
    answers: {
      audio_output_kind: () => kind,
      screen_audio_permission: 'granted',
      screen_audio_stop: () => ({ path: '/d/recordings/x/system.wav', first_sample_at_ms: T0 + 180, bytes: 96000,
                                  callbacks: 50, last_status: 0, last_needed: 0 }),
      screen_audio_mix: new Uint8Array([7, 7, 7, 7]).buffer,
    },
  });
  const rec = new MeetingRecording(h.deps, 'n1');
  await rec.start({});
  assert.deepEqual(h.args('getUserMedia')[0].audio,
                   { channelCount: 1, echoCancellation: false, noiseSuppression: false, autoGainControl: false });
  assert.deepEqual(h.args('screen_audio_permission'), [{ probe: true }]);
  assert.deepEqual(h.args('screen_audio_start'), [{ sessionId: rec.sessionId }]);
  h.advance(3000);
  kind = 'builtin';
  await h.fire(3000);
  assert.deepEqual(h.messages.map(([key]) => key), ['recorder.mutedNow']);
  h.advance(3000);
  kind = 'headset';
  await h.fire(3000);
  h.advance(3000);
  kind = 'unknown';
  await h.fire(3000);
  h.advance(1500);
  await rec.stop();
  assert.deepEqual(h.args('screen_audio_mix'), [{
    sessionId: rec.sessionId, systemPath: '/d/recordings/x/system.wav', offsetMs: 180, mutedRanges: [[3, 6], [9, 10.5]],
    pausedRanges: [],
  }]);
  assert.deepEqual(h.args('save')[0], { noteId: 'n1', name: `meeting-${rec.sessionId}.m4a`, type: 'audio/mp4', size: 4 });
  assert.equal(h.names().includes('recording_read_session'), false);
});

test('system audio: a pause is cut from the system track too, and the metadata keeps what a recovery needs', async () => {
  let requested = 0;
  const h = harness({
    settings: { 'quorix.recording.systemAudio': '1' },
    recorder: {},
    answers: {
      audio_output_kind: 'headset',
      screen_audio_permission: 'granted',
      screen_audio_stop: () => ({ path: '/d/recordings/x/system.wav', first_sample_at_ms: T0 + 30, bytes: 96000,
                                  callbacks: 50, last_status: 0, last_needed: 0 }),
      screen_audio_mix: new Uint8Array([7]).buffer,
    },
  });
  const rec = new MeetingRecording(h.deps, 'n1');
  await rec.start({});
  h.fakeRecorder.requestData = () => { requested += 1; };
  const systemMeta = () => h.args('recording_write_meta').at(-1).system;
  assert.equal(h.args('recording_write_meta')[0].system, undefined, 'no system track before the capture starts');
  h.advance(2000);
  rec.pause();
  h.advance(4000);
  await h.fire(5000);
  assert.deepEqual(systemMeta(), { offsetMs: 0, mutedRanges: [], pausedRanges: [[2, 6]] }, 'an open pause ends now');
  rec.resume();
  h.advance(1000);
  // Before the application goes: the encoder's data is asked for and the metadata written.
  await rec.checkpoint();
  assert.equal(requested, 1);
  assert.deepEqual(systemMeta(), { offsetMs: 0, mutedRanges: [], pausedRanges: [[2, 6]] });
  h.advance(1000);
  await rec.stop();
  assert.deepEqual(h.args('screen_audio_mix')[0], {
    sessionId: rec.sessionId, systemPath: '/d/recordings/x/system.wav', offsetMs: 30, mutedRanges: [], pausedRanges: [[2, 6]],
  });
  assert.deepEqual(systemMeta(), { offsetMs: 30, mutedRanges: [], pausedRanges: [[2, 6]] }, 'the exact offset once known');
  assert.equal(h.args('recording_write_meta').at(-1).durationMs, 4000);
});

test('system audio wanted but not used: the reason is told and the microphone goes on', async () => {
  const cases = [
    ['unsafe output', { audio_output_kind: 'builtin' }, {}, 'recorder.unsafeOutput'],
    ['failing kind query counts as unknown', { audio_output_kind: new Error('x') }, {}, 'recorder.unsafeOutput'],
    ['permission denied', { audio_output_kind: 'headset', screen_audio_permission: 'denied' }, {}, 'recorder.permission'],
    ['permission probe failing', { audio_output_kind: 'builtin', screen_audio_permission: new Error('x') },
     { 'quorix.recording.wiredHeadphones': '1' }, 'recorder.permission'],
    ['capture start failing', { audio_output_kind: 'headset', screen_audio_permission: 'granted',
                                screen_audio_start: new Error('ALREADY_CAPTURING') }, {}, 'recorder.systemStartFailed'],
  ];
  for (const [name, answers, settings, message] of cases) {
    const h = harness({ answers, settings: { 'quorix.recording.systemAudio': '1', ...settings } });
    const rec = new MeetingRecording(h.deps, 'n1');
    assert.equal(await rec.start({}), true, name);
    assert.deepEqual(h.messages.map(([key]) => key), [message], name);
    await rec.stop();
    assert.equal(h.names().includes('screen_audio_stop'), false, name);
    assert.equal(h.args('screen_audio_mix')[0].systemPath, null, name);
  }
});

test('an empty or late system capture keeps the microphone and says why', async () => {
  const cases = [
    [{ bytes: 0, callbacks: 0 }, 'recorder.noCallbacks'],
    [{ bytes: 0, callbacks: 3, last_status: -90001, last_needed: 64 }, 'recorder.noSystemData'],
    [{ bytes: 10, callbacks: 3, first_sample_at_ms: T0 + 60_000 }, 'recorder.systemLate'],
  ];
  for (const [summary, message] of cases) {
    const h = harness({
      settings: { 'quorix.recording.systemAudio': '1' },
      answers: { audio_output_kind: 'headset', screen_audio_permission: 'granted',
                 screen_audio_stop: { path: '/s.wav', first_sample_at_ms: T0, last_status: 0, last_needed: 0, ...summary } },
    });
    const rec = new MeetingRecording(h.deps, 'n1');
    await rec.start({});
    h.advance(2000);
    await rec.stop();
    assert.equal(h.messages.at(-2)[0], message);
    assert.deepEqual(h.args('screen_audio_mix')[0], { sessionId: rec.sessionId, systemPath: null, offsetMs: 0, mutedRanges: [] });
  }
});

test('a system track with gaps says so after the recording; one without, or one dropped, does not', async () => {
  const cases = [
    ['two gaps', { gaps: 2, gap_ms: 1234 }, [['recorder.systemGaps', { count: 2, seconds: '1.3' }]]],
    ['a short gap rounds up to a tenth', { gaps: 1, gap_ms: 40 }, [['recorder.systemGaps', { count: 1, seconds: '0.1' }]]],
    ['no gap', { gaps: 0, gap_ms: 0 }, []],
    ['a summary without the gap members', {}, []],
    ['a track dropped as late', { gaps: 3, gap_ms: 900, first_sample_at_ms: T0 + 60_000 }, [['recorder.systemLate', undefined]]],
  ];
  for (const [name, extra, told] of cases) {
    const h = harness({
      settings: { 'quorix.recording.systemAudio': '1' },
      answers: { audio_output_kind: 'headset', screen_audio_permission: 'granted',
                 screen_audio_stop: { path: '/s.wav', first_sample_at_ms: T0 + 100, bytes: 96000, callbacks: 50,
                                      last_status: 0, last_needed: 0, ...extra } },
    });
    const rec = new MeetingRecording(h.deps, 'n1');
    await rec.start({});
    h.advance(2000);
    await rec.stop();
    assert.deepEqual(h.messages.filter(([key]) => key !== 'recorder.saved'), told, name);
    assert.equal(h.messages.at(-1)[0], 'recorder.saved', name);
  }
});

test('a failing mix is told in at most 160 characters and falls back to the stored microphone track', async () => {
  const h = harness({ answers: { screen_audio_mix: new Error(`ffmpeg failed: ${'x'.repeat(400)}`),
                                 recording_read_session: new Uint8Array([5]).buffer } });
  const rec = new MeetingRecording(h.deps, 'n1');
  await rec.start({});
  await rec.stop();
  const [key, values] = h.messages[0];
  assert.equal(key, 'recorder.mixFailed');
  assert.equal(values.error.length, 160);
  assert.equal(h.args('save')[0].name, `meeting-${rec.sessionId}.webm`);
});

test('without system audio the mix is not called', async () => {
  const h = harness({ systemAudioAvailable: false, answers: { recording_read_session: new Uint8Array([5]).buffer } });
  const rec = new MeetingRecording(h.deps, 'n1');
  await rec.start({});
  await rec.stop();
  assert.equal(h.names().includes('screen_audio_mix'), false);
  assert.equal(h.args('save').length, 1);
});

test('a failed save keeps the session for recovery and still turns live off', async () => {
  const h = harness({ answers: { screen_audio_mix: new ArrayBuffer(0), recording_read_session: new ArrayBuffer(2) },
                      save: async () => { throw new Error('server gone'); } });
  const rec = new MeetingRecording(h.deps, 'n1');
  await rec.start({});
  await rec.stop();
  assert.equal(h.names().includes('recording_discard'), false);
  assert.deepEqual(h.messages, [['recorder.saveFailed', { error: 'server gone' }]]);
  assert.deepEqual(h.args('recording_set_live').at(-1), { live: false });
});

test('a recorder that does not finish is waited for 10 s at most, then the stored parts are saved', async () => {
  const h = harness({ recorder: { hangs: true, stop: () => new Promise(() => {}) },
                      answers: { screen_audio_mix: new ArrayBuffer(0), recording_read_session: new ArrayBuffer(4) } });
  const rec = new MeetingRecording(h.deps, 'n1');
  await rec.start({});
  await rec.stop();
  assert.equal(h.args('save').length, 1);
  assert.equal(rec.state, 'idle');
});

test('stop is shared by its callers; start failures leave nothing live', async () => {
  const h = harness({ answers: { screen_audio_mix: new ArrayBuffer(0), recording_read_session: new ArrayBuffer(1) } });
  const rec = new MeetingRecording(h.deps, 'n1');
  await rec.start({});
  await Promise.all([rec.stop(), rec.stop()]);
  assert.equal(h.args('save').length, 1);

  const noMic = harness({ answers: { getUserMedia: new Error('NotAllowedError') } });
  assert.equal(await new MeetingRecording(noMic.deps, 'n1').start({}), false);
  assert.deepEqual(noMic.names(), ['getUserMedia']);
  assert.deepEqual(noMic.messages, [['recorder.micFailed', { error: 'NotAllowedError' }]]);

  const noEncoder = harness({ recorder: { failStart: true } });
  const failed = new MeetingRecording(noEncoder.deps, 'n1');
  assert.equal(await failed.start({}), false);
  assert.deepEqual(noEncoder.names().slice(-2), ['recording_discard', 'recording_set_live']);
  assert.deepEqual(noEncoder.args('recording_set_live').at(-1), { live: false });
  assert.equal(noEncoder.messages[0][0], 'recorder.encoderFailed');
});

test('stopping while paused leaves the pause out of the final duration', async () => {
  const h = harness({ answers: { screen_audio_mix: new ArrayBuffer(0), recording_read_session: new ArrayBuffer(1) } });
  const rec = new MeetingRecording(h.deps, 'n1');
  await rec.start({});
  h.advance(4000);
  rec.pause();
  h.advance(9000);
  await rec.stop();
  assert.equal(h.args('recording_write_meta').at(-1).durationMs, 4000);
});
