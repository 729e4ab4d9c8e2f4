import assert from 'node:assert/strict';
import { test } from 'node:test';
import { ChunkSender } from '../src/recorder/chunk-sender.js';
import { MutedRanges, outputIsSafe } from '../src/recorder/muted-ranges.js';
import { formatDuration, recoveryMixArguments, recoveryOffer } from '../src/recorder/recovery.js';
import { newSessionId } from '../src/recorder/session-id.js';
import { microphoneConstraints, mixArguments, planSystemTrack } from '../src/recorder/system-track.js';

test('session ids: rec_ and 32 hex digits from a UUID, else time and a random number', () => {
  assert.match(newSessionId(), /^rec_[0-9a-f]{32}$/);
  assert.equal(newSessionId({ randomUUID: () => '0123abcd-0000-4000-8000-00000000ffff' }),
               'rec_0123abcd00004000800000000000ffff');
  assert.equal(newSessionId(null, () => 1733821200000, () => 0.5), 'rec_1733821200000_500000000');
});

test('muted ranges open when the output turns unsafe, close when safe again; open ones end now', () => {
  const ranges = new MutedRanges();
  const steps = [[true, 0, null], [false, 3000, 'opened'], [false, 6000, null], [true, 9000, 'closed'],
                 [true, 12000, null], [false, 15500, 'opened']];
  for (const [safe, at, want] of steps) assert.equal(ranges.observe(safe, at), want, `at ${at}`);
  assert.deepEqual(ranges.toPairs(20250), [[3, 9], [15.5, 20.25]]);
  assert.deepEqual(new MutedRanges().toPairs(5000), []);
  // An elapsed time before the open range's start (clock step) never gives a negative range.
  const early = new MutedRanges();
  early.observe(false, 4000);
  assert.deepEqual(early.toPairs(3000), [[4, 4]]);
});

test('output safety: headset, or confirmed wired headphones', () => {
  const cases = [['headset', false, true], ['builtin', false, false], ['unknown', false, false],
                 ['builtin', true, true], ['unknown', true, true]];
  for (const [kind, wired, want] of cases) assert.equal(outputIsSafe(kind, wired), want, `${kind} ${wired}`);
});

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

test('recovery offer: first entry of the note that is not running; nulls filled in', () => {
  const now = 1_733_821_260_000;
  const listing = [
    { sessionId: 'rec_other', noteId: 'n2', durationMs: 1000, startedAt: 5 },
    { sessionId: 'rec_orphan', noteId: null, durationMs: null, startedAt: null },
    { sessionId: 'rec_running', noteId: 'n1', durationMs: 3000, startedAt: 7 },
    { sessionId: 'rec_a', noteId: 'n1', durationMs: null, startedAt: null },
    { sessionId: 'rec_b', noteId: 'n1', durationMs: 15000, startedAt: 9 },
  ];
  assert.deepEqual(recoveryOffer(listing, 'n1', 'rec_running', now), { sessionId: 'rec_a', durationMs: 0, startedAt: now, system: null });
  // Recordings live in other windows are never offered either.
  assert.deepEqual(recoveryOffer(listing, 'n1', ['rec_running', 'rec_a'], now).sessionId, 'rec_b');
  assert.equal(recoveryOffer(listing.slice(2, 4), 'n1', ['rec_running', 'rec_a'], now), null);
  assert.deepEqual(recoveryOffer(listing.slice(4), 'n1', null, now), { sessionId: 'rec_b', durationMs: 15000, startedAt: 9, system: null });
  assert.deepEqual(recoveryOffer([{ sessionId: 's', noteId: 'n1', durationMs: 60000, startedAt: null }], 'n1', [], now),
                   { sessionId: 's', durationMs: 60000, startedAt: now - 60000, system: null });
  assert.equal(recoveryOffer(listing, 'n3', null, now), null);
  assert.equal(recoveryOffer(listing, null, null, now), null, 'an entry without a note is never offered');
  assert.equal(recoveryOffer('not a list', 'n1', null, now), null);
});

test('a recovery mixes the system track the session kept; old or malformed entries the microphone alone', () => {
  const entry = (system) => [{ sessionId: 'rec_s', noteId: 'n1', durationMs: 8000, startedAt: 1, system }];
  const kept = { path: '/d/recordings/rec_s/system.wav', offsetMs: 40, mutedRanges: [[1, 2]], pausedRanges: [[3, 5]] };
  const micOnly = { sessionId: 'rec_s', systemPath: null, offsetMs: 0, mutedRanges: [] };
  const cases = [
    ['system track kept', kept, { sessionId: 'rec_s', systemPath: kept.path, offsetMs: 40, mutedRanges: [[1, 2]], pausedRanges: [[3, 5]] }],
    ['lists missing count as empty', { path: '/w.wav', offsetMs: -20 },
     { sessionId: 'rec_s', systemPath: '/w.wav', offsetMs: -20, mutedRanges: [], pausedRanges: [] }],
    ['an old session without the metadata', undefined, micOnly],
    ['no path', { ...kept, path: '' }, micOnly],
    ['offset not an integer', { ...kept, offsetMs: 1.5 }, micOnly],
    ['a range that is no pair', { ...kept, pausedRanges: [[1, 2, 3]] }, micOnly],
  ];
  for (const [name, system, want] of cases) {
    assert.deepEqual(recoveryMixArguments(recoveryOffer(entry(system), 'n1', [], 0)), want, name);
  }
});

test('durations read m:ss, and h:mm:ss from an hour on', () => {
  const cases = [[0, '0:00'], [999, '0:00'], [65_000, '1:05'], [3_599_999, '59:59'], [3_600_000, '1:00:00'], [-5, '0:00']];
  for (const [ms, want] of cases) assert.equal(formatDuration(ms), want);
});

test('chunks go out in order, one write at a time, numbered from 0; empty ones skipped; failures not resent', async () => {
  const log = [];
  let inFlight = 0;
  const failures = [];
  const sender = new ChunkSender(async (seq, bytes) => {
    inFlight += 1;
    assert.equal(inFlight, 1, 'two writes at once');
    await new Promise((resolve) => setTimeout(resolve, bytes[0] === 1 ? 20 : 1));
    inFlight -= 1;
    log.push([seq, bytes[0]]);
    if (seq === 1) throw new Error('disk full');
  }, (error, seq) => failures.push([seq, error.message]));
  sender.push(new Uint8Array([1]));
  sender.push(new Uint8Array([]));
  sender.push(new Uint8Array([2]));
  sender.push(new Uint8Array([3]));
  await sender.drain();
  assert.deepEqual(log, [[0, 1], [1, 2], [2, 3]]);
  assert.deepEqual(failures, [[1, 'disk full']]);
});
