// The computer's sound after the capture: whether and where it goes into the mix.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { microphoneConstraints, mixArguments, planSystemTrack } from '../../src/recorder/system-track.js';

test('system track: offset from the capture start, dropped past 5 s of elapsed time, reasons when empty', () => {
  const start = 1_000_000;
  const summary = (extra) => ({ path: '/r/system.wav', first_sample_at_ms: start + 250, bytes: 4096,
                                callbacks: 10, last_status: 0, last_needed: 0, ...extra });
  const cases = [
    [summary({}), start + 10_000, { use: true, path: '/r/system.wav', offsetMs: 250 }],
    [summary({ first_sample_at_ms: start - 40 }), start + 10_000, { use: true, path: '/r/system.wav', offsetMs: -40 }],
    // exactly 5 s past the elapsed time is kept, one millisecond more is dropped
    [summary({ first_sample_at_ms: start + 15_000 }), start + 10_000, { use: true, path: '/r/system.wav', offsetMs: 15_000 }],
    [summary({ first_sample_at_ms: start + 15_001 }), start + 10_000, { use: false, reason: 'late', offsetMs: 15_001 }],
    [summary({ bytes: 0, callbacks: 0 }), start + 10_000, { use: false, reason: 'noCallbacks' }],
    [summary({ bytes: 0, callbacks: 7, last_status: -90001, last_needed: 8192 }), start + 10_000,
     { use: false, reason: 'noData', status: -90001, needed: 8192 }],
    [null, start + 10_000, { use: false, reason: 'none' }],
  ];
  for (const [input, now, want] of cases) assert.deepEqual(planSystemTrack(input, start, now), want, JSON.stringify(input));
});

test('mix arguments: the system track with its ranges, or the microphone alone', () => {
  assert.deepEqual(mixArguments('rec_1', { use: true, path: '/s.wav', offsetMs: 120 }, [[1, 2]], [[4, 7]]),
                   { sessionId: 'rec_1', systemPath: '/s.wav', offsetMs: 120, mutedRanges: [[1, 2]], pausedRanges: [[4, 7]] });
  for (const plan of [null, { use: false, reason: 'late', offsetMs: 9000 }]) {
    assert.deepEqual(mixArguments('rec_1', plan, [[1, 2]]),
                     { sessionId: 'rec_1', systemPath: null, offsetMs: 0, mutedRanges: [] });
  }
});

test('microphone constraints follow system-audio availability and wish', () => {
  assert.deepEqual(microphoneConstraints(true, true).audio,
                   { channelCount: 1, echoCancellation: false, noiseSuppression: false, autoGainControl: false });
  assert.deepEqual(microphoneConstraints(true, false).audio,
                   { channelCount: 1, echoCancellation: true, noiseSuppression: true, autoGainControl: false });
  assert.deepEqual(microphoneConstraints(false, false).audio,
                   { channelCount: 1, echoCancellation: true, noiseSuppression: true });
});
