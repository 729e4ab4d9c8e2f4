// This launch's local server: the key the page sends, the proof it expects back.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { accessFrom, fetchLocal, NotOurServer } from '../../src/server/access.js';
import { fakeServer, SECRET } from '../../test-support/local-server.js';

test('the shell hands over the address and the secret: key to send, proof to expect', () => {
  assert.deepEqual(accessFrom({ base: 'http://127.0.0.1:38081', secret: SECRET }),
                   { base: 'http://127.0.0.1:38081/api', key: 'a'.repeat(32), proof: 'b'.repeat(32) });
  for (const bad of [null, {}, { base: 'http://127.0.0.1:1' }, { base: 'http://127.0.0.1:1', secret: 'ab' },
                     { base: 'http://127.0.0.1:1', secret: SECRET.toUpperCase() }, { base: 7, secret: SECRET }]) {
    assert.throws(() => accessFrom(bad), /not ready/, JSON.stringify(bad));
  }
});

test('an answer counts only with the proof of this launch; the key goes with every request', async () => {
  const access = accessFrom({ base: 'http://127.0.0.1:38081', secret: SECRET });
  const cases = [
    ['the launch\'s server', 'b'.repeat(32), true],
    ['no proof', undefined, false],
    ['the key echoed back', 'a'.repeat(32), false],
    ['another launch\'s proof', 'c'.repeat(32), false],
  ];
  for (const [what, proof, trusted] of cases) {
    const { seen, fetchImpl } = fakeServer(() => ({ proof, body: [{ id: 'n1' }] }));
    const answer = fetchLocal(access, `${access.base}/notes`, { headers: { 'Content-Type': 'x' } }, fetchImpl);
    if (trusted) assert.deepEqual(await (await answer).json(), [{ id: 'n1' }], what);
    else await assert.rejects(answer, (error) => error instanceof NotOurServer && /127\.0\.0\.1:38081/.test(error.message), what);
    assert.deepEqual(seen.map((r) => r.key), ['a'.repeat(32)], what);
  }
});
