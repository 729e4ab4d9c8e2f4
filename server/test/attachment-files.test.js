'use strict';
// Attachments read back from the server program: the lists with readable names and paths, and
// the signed read link an <audio> element uses, tried as an attacker would.
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { test } = require('node:test');
const { byteRange } = require('../byte-range');
const { call, startServer } = require('../test-support/server-process');

// A server with one note and an attachment of `bytes`; answers its attachment as listed.
async function withAttachment(t, name, bytes) {
  const server = await startServer();
  t.after(() => server.stop());
  const note = (await call(server, 'POST', '/notes', { body: JSON.stringify({ title: 'Standup' }) })).body;
  const uploaded = await call(server, 'POST', `/notes/${note.id}/attachments?name=${encodeURIComponent(name)}`, { body: bytes });
  assert.equal(uploaded.status, 201);
  const [item] = (await call(server, 'GET', `/notes/${note.id}/attachments`)).body;
  return { server, note, item };
}

// A read without the launch key, as a media element makes it.
async function read(url, headers = {}) {
  const response = await fetch(url, { headers });
  const body = Buffer.from(await response.arrayBuffer());
  return { status: response.status, headers: response.headers, body };
}

test('byte ranges of a 10-byte file', () => {
  const cases = [
    [undefined, null], ['bytes=0-', { start: 0, end: 9 }], ['bytes=2-4', { start: 2, end: 4 }],
    ['bytes=5-100', { start: 5, end: 9 }], ['bytes=-3', { start: 7, end: 9 }], ['bytes=-30', { start: 0, end: 9 }],
    ['bytes=9-9', { start: 9, end: 9 }], ['bytes=10-', 'unsatisfiable'], ['bytes=-0', 'unsatisfiable'],
    ['bytes=5-2', null], ['bytes=0-1,4-5', null], ['bytes=-', null], ['items=0-1', null], ['bytes=a-b', null],
    ['bytes=99999999999999999999-', null],
  ];
  for (const [header, wanted] of cases) assert.deepEqual(byteRange(header, 10), wanted, String(header));
  assert.equal(byteRange('bytes=0-', 0), 'unsatisfiable', 'an empty file has no bytes to give');
});

test('a recording is listed with its note, path and link, and read whole or by ranges with its type', async (t) => {
  const bytes = Buffer.from(Array.from({ length: 1000 }, (_, i) => i % 251));
  const { server, note, item } = await withAttachment(t, 'meeting-s1.m4a', bytes);
  assert.equal(item.name, 'meeting-s1.m4a');
  assert.equal(fs.readFileSync(item.path).compare(bytes), 0, 'the path is the stored file');
  assert.ok(!item.url.includes(server.key) && !item.url.includes(server.proof), 'the secret never appears in a link');
  const all = (await call(server, 'GET', '/attachments')).body;
  assert.deepEqual(all.map((a) => [a.id, a.note_id, a.note_title, a.name]), [[item.id, note.id, 'Standup', 'meeting-s1.m4a']]);
  assert.equal((await call(server, 'GET', `/attachments/${item.id}`)).body.path, item.path);
  assert.equal((await call(server, 'GET', '/attachments', { key: '' })).status, 401, 'the lists need the key');

  const whole = await read(item.url);
  assert.deepEqual([whole.status, whole.headers.get('content-type'), whole.headers.get('accept-ranges')], [200, 'audio/mp4', 'bytes']);
  assert.equal(whole.body.compare(bytes), 0);
  const cases = [
    ['bytes=100-199', 206, 'bytes 100-199/1000', bytes.subarray(100, 200)],
    ['bytes=-10', 206, 'bytes 990-999/1000', bytes.subarray(990)],
    ['bytes=900-5000', 206, 'bytes 900-999/1000', bytes.subarray(900)],
    ['bytes=1000-', 416, 'bytes */1000', Buffer.alloc(0)],
    ['bytes=-0', 416, 'bytes */1000', Buffer.alloc(0)],
    ['bytes=5-2', 200, null, bytes],
    ['bytes=0-1,5-6', 200, null, bytes],
  ];
  for (const [range, status, contentRange, body] of cases) {
    const answer = await read(item.url, { Range: range });
    assert.deepEqual([answer.status, answer.headers.get('content-range')], [status, contentRange], range);
    assert.equal(answer.body.compare(body), 0, range);
  }
  // A web page elsewhere cannot use a link it learnt.
  assert.equal((await read(item.url, { Origin: 'http://evil.example' })).status, 403);
});

test('a read link works for its one file until it ends, and for nothing else', async (t) => {
  const { server, note, item } = await withAttachment(t, 'a.txt', Buffer.from('first'));
  await call(server, 'POST', `/notes/${note.id}/attachments?name=b.txt`, { body: Buffer.from('second') });
  const other = (await call(server, 'GET', `/notes/${note.id}/attachments`)).body.find((a) => a.name === 'b.txt');
  const link = new URL(item.url);
  const [, , , , otherId] = new URL(other.url).pathname.split('/');
  const expires = Number(link.searchParams.get('expires'));
  const tampered = (change) => {
    const copy = new URL(link);
    change(copy);
    return copy.href;
  };
  const cases = [
    ['another attachment with this signature', tampered((u) => { u.pathname = `/api/attachments/${otherId}/content`; })],
    ['a later end of life', tampered((u) => u.searchParams.set('expires', String(expires + 1000)))],
    ['an ended link', tampered((u) => u.searchParams.set('expires', String(Date.now() - 1)))],
    ['a changed signature', tampered((u) => {
      const signature = u.searchParams.get('signature');
      u.searchParams.set('signature', `${signature.slice(0, 63)}${signature.endsWith('0') ? '1' : '0'}`);
    })],
    ['no signature', tampered((u) => u.searchParams.delete('signature'))],
    ['the key as signature', tampered((u) => u.searchParams.set('signature', server.key))],
    ['a path outside', tampered((u) => { u.pathname = '/api/attachments/..%2F..%2Fquorix.db/content'; })],
    ['an encoded traversal', `${link.origin}/api/attachments/%2e%2e/content${link.search}`],
  ];
  for (const [what, url] of cases) {
    // Refused as a bad link (403), or, where the URL's dots left the route, as a request without the key (401).
    const answer = await read(url);
    assert.ok(answer.status === 403 || answer.status === 401, `${what}: ${answer.status}`);
    assert.ok(!answer.body.toString().includes('first'), what);
  }
  assert.equal((await read(item.url)).body.toString(), 'first');
  const otherText = await read(other.url);
  assert.deepEqual([otherText.headers.get('content-type'), otherText.body.toString()], ['text/plain; charset=utf-8', 'second']);
  // A note deleted for good takes its file; its link finds nothing.
  await call(server, 'POST', `/notes/${note.id}/delete`);
  assert.equal((await read(item.url)).status, 404);
});

test('files a browser would run are offered as downloads in a sandbox, never shown', async (t) => {
  const { item } = await withAttachment(t, 'page.html', Buffer.from('<script>alert(1)</script>'));
  const answer = await read(item.url);
  assert.equal(answer.headers.get('content-type'), 'application/octet-stream');
  assert.match(answer.headers.get('content-disposition'), /^attachment;/);
  assert.match(answer.headers.get('content-security-policy'), /sandbox/);
  assert.equal(answer.headers.get('x-content-type-options'), 'nosniff');
});

test('a chosen file is copied in under its own name; folders, devices, missing and too large files are refused', async (t) => {
  const server = await startServer();
  t.after(() => server.stop());
  const { id } = (await call(server, 'POST', '/notes', { body: '{}' })).body;
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'quorix-chosen-'));
  t.after(() => fs.rmSync(dir, { recursive: true, force: true }));
  const report = path.join(dir, 'Q3 report (final).pdf');
  fs.writeFileSync(report, '%PDF-1.4 report');
  const big = path.join(dir, 'big.bin');
  fs.closeSync(fs.openSync(big, 'w'));
  fs.truncateSync(big, 64 * 1024 * 1024 + 1);
  const copy = (body) => call(server, 'POST', `/notes/${id}/attachments/copy`, { body: JSON.stringify(body) });

  const stored = await copy({ path: report });
  assert.deepEqual([stored.status, stored.body.name, stored.body.size], [201, 'Q3 report (final).pdf', 15]);
  const [listed] = (await call(server, 'GET', `/notes/${id}/attachments`)).body;
  assert.equal(fs.readFileSync(listed.path, 'utf8'), '%PDF-1.4 report');
  assert.ok(listed.path.startsWith(path.join(server.dir, 'attachments', id) + path.sep));
  assert.equal((await read(listed.url)).headers.get('content-type'), 'application/pdf');

  const cases = [
    [{ path: dir }, 400], [{ path: '/dev/zero' }, 400], [{ path: path.join(dir, 'gone.txt') }, 404],
    [{ path: 'relative.txt' }, 400], [{ path: `${report}\u0000.txt` }, 400], [{}, 400], [{ path: 7 }, 400],
    [{ path: big }, 413],
  ];
  for (const [body, status] of cases) assert.equal((await copy(body)).status, status, JSON.stringify(body));
  assert.equal((await call(server, 'GET', `/notes/${id}/attachments`)).body.length, 1, 'nothing refused was kept');
  assert.deepEqual(fs.readdirSync(path.join(server.dir, 'attachments', id)).filter((name) => name.startsWith('.')), [], 'no partial file left');
});
