import assert from 'node:assert/strict';
import { test } from 'node:test';
import { accessFrom, fetchLocal, forgetServerAccess, NotOurServer } from '../src/app/local-server.js';
import { server } from '../src/app/server.js';
import { parseRoute } from '../src/app/route.js';
import { translate } from '../src/i18n/i18n.js';
import { TEXTS } from '../src/i18n/texts.js';
import { isPinned, miniWindowOptions, PINNED_KEY } from '../src/recorder/mini-window.js';

function memoryStorage(initial = {}) {
  const map = new Map(Object.entries(initial));
  return { getItem: (k) => (map.has(k) ? map.get(k) : null), setItem: (k, v) => map.set(k, String(v)), map };
}

const SECRET = `${'a'.repeat(32)}${'b'.repeat(32)}`;

// A fetch that notes every request and answers as the given server would.
function fakeServer(answer) {
  const seen = [];
  const fetchImpl = async (url, options = {}) => {
    seen.push({ url, key: new Headers(options.headers).get('X-Quorix-Key'), method: options.method ?? 'GET' });
    const { status = 200, body = [], proof } = answer(url);
    return new Response(JSON.stringify(body), { status, headers: proof ? { 'X-Quorix-Proof': proof } : {} });
  };
  return { seen, fetchImpl };
}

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

test('routes from hash and query', () => {
  const cases = [
    ['#/meeting/n_1', '?popout=1', { view: 'meeting', noteId: 'n_1', popout: true }],
    ['#/meeting/a%2Fb', '', { view: 'meeting', noteId: 'a/b', popout: false }],
    ['#/note/n_2?lang=zh-CN', '', { view: 'note', noteId: 'n_2', popout: false }],
    ['#/meeting/%E0%A4', '', { view: 'meeting', noteId: '%E0%A4', popout: false }],
    ['', '', { view: 'notes', noteId: null, popout: false }],
    ['#/elsewhere', '?popout=0', { view: 'notes', noteId: null, popout: false }],
  ];
  for (const [hash, search, want] of cases) assert.deepEqual(parseRoute(hash, search), want, hash);
});

test('both languages have every text, with the same marks', () => {
  const marks = (text) => [...text.matchAll(/\{(\w+)\}/g)].map((m) => m[1]).sort();
  const zh = TEXTS['zh-CN'];
  const en = TEXTS['en-US'];
  assert.deepEqual(Object.keys(zh).sort(), Object.keys(en).sort());
  for (const key of Object.keys(en)) assert.deepEqual(marks(zh[key]), marks(en[key]), key);
  assert.equal(translate('zh-CN', 'recorder.saved', { name: 'a.m4a' }), '录音已保存为附件 a.m4a');
  assert.equal(translate('fr', 'note.saved'), 'Saved');
  assert.equal(translate('en-US', 'no.such.key'), 'no.such.key');
  assert.equal(translate('en-US', 'notes.loadFailed', {}), 'Could not read the notes: {error}');
});

test('the meeting mini-window: label, route, size, title, pinning', () => {
  assert.deepEqual(miniWindowOptions('n_1', true), {
    label: 'meeting-n_1', url: 'index.html?popout=1#/meeting/n_1', title: '会议录音',
    width: 380, height: 240, resizable: true, alwaysOnTop: true,
  });
  assert.equal(miniWindowOptions('n_1', false).alwaysOnTop, false);
  assert.equal(isPinned(memoryStorage()), true, 'missing means pinned');
  assert.equal(isPinned(memoryStorage({ [PINNED_KEY]: 'false' })), false);
  assert.equal(isPinned(memoryStorage({ [PINNED_KEY]: 'true' })), true);
});
