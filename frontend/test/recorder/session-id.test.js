// A recording's session id.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { newSessionId } from '../../src/recorder/session-id.js';

test('session ids: rec_ and 32 hex digits from a UUID, else time and a random number', () => {
  assert.match(newSessionId(), /^rec_[0-9a-f]{32}$/);
  assert.equal(newSessionId({ randomUUID: () => '0123abcd-0000-4000-8000-00000000ffff' }),
               'rec_0123abcd00004000800000000000ffff');
  assert.equal(newSessionId(null, () => 1733821200000, () => 0.5), 'rec_1733821200000_500000000');
});
