// Requests to the local server through the access the shell hands over.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { forgetServerAccess, NotOurServer } from '../../src/server/access.js';
import { server } from '../../src/server/api.js';
import { fakeServer, SECRET } from '../../test-support/local-server.js';

test('requests: nothing without the shell\'s answer; a server started again is asked anew once', async (t) => {
  const calls = [];
  let answers = [];
  globalThis.__QUORIX_IPC__ = { invoke: async (name) => { calls.push(name); return answers.shift(); } };
  const realFetch = globalThis.fetch;
  t.after(() => { delete globalThis.__QUORIX_IPC__; globalThis.fetch = realFetch; forgetServerAccess(); });

  // The shell started no server: no address is made up, and nothing is fetched.
  forgetServerAccess();
  const none = fakeServer(() => ({ body: [] }));
  globalThis.fetch = none.fetchImpl;
  answers = [Promise.reject(new Error('the local server did not start in this launch'))];
  await assert.rejects(server.listNotes(), /did not start/);
  assert.equal(await server.ready(), false);
  assert.deepEqual(none.seen, []);

  // The first server is gone and a foreign program holds its port; the shell's new answer wins.
  const fresh = `${'d'.repeat(32)}${'e'.repeat(32)}`;
  answers = [{ base: 'http://127.0.0.1:38080', secret: SECRET }, { base: 'http://127.0.0.1:38082', secret: fresh }];
  const moved = fakeServer((url) => (url.includes(':38082') ? { proof: 'e'.repeat(32), body: [{ id: 'n2' }] } : { body: [{ id: 'foreign' }] }));
  globalThis.fetch = moved.fetchImpl;
  assert.deepEqual(await server.listNotes(), [{ id: 'n2' }]);
  assert.deepEqual(moved.seen.map((r) => [new URL(r.url).port, r.key]), [['38080', 'a'.repeat(32)], ['38082', 'd'.repeat(32)]]);

  // Asked again with the same answer: the foreign program's notes are refused, not shown.
  forgetServerAccess();
  answers = [{ base: 'http://127.0.0.1:38080', secret: SECRET }, { base: 'http://127.0.0.1:38080', secret: SECRET }];
  await assert.rejects(server.listNotes(), NotOurServer);
  assert.deepEqual(calls.filter((c) => c !== 'get_server_access'), []);
});
