// When a request to the local server is sent again.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { askAgainInMs, isRetryable } from '../../src/server/retry.js';

test('retry rules: no answer, a time-out, overload and server failures are tried again; refusals are not', () => {
  const cases = [[undefined, true], [500, true], [507, true], [503, true], [429, true], [400, false], [404, false], [413, false], [428, false]];
  for (const [status, want] of cases) assert.equal(isRetryable(status === undefined ? new Error('x') : { status }), want, String(status));
});

test('a failed read is asked again after a growing wait only when the server answered with a passing failure', () => {
  const cases = [
    ['no answer: the shell says when the server is there', new TypeError('Load failed'), 0, null],
    ['not our server', new Error('not the local server of this launch'), 3, null],
    ['overloaded', { status: 503 }, 0, 1000],
    ['an internal error, the third time', { status: 500 }, 2, 4000],
    ['a full disk, long after', { status: 507 }, 12, 30000],
    ['gone for good', { status: 404 }, 0, null],
    ['refused', { status: 400 }, 1, null],
  ];
  for (const [what, error, failures, want] of cases) assert.equal(askAgainInMs(error, failures), want, what);
});
