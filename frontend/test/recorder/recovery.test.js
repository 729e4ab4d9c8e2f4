// Recordings left behind: the offer, their mix, and durations as the panel shows them.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { formatDuration, recoveryMixArguments, recoveryOffer } from '../../src/recorder/recovery.js';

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
