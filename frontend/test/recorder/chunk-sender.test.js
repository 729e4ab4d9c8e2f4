// The recorder's pieces, sent to the store in order.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { ChunkSender } from '../../src/recorder/chunk-sender.js';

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
