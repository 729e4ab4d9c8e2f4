// Stretches of the computer's sound recorded while the output was not safe.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { MutedRanges, outputIsSafe } from '../../src/recorder/muted-ranges.js';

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
