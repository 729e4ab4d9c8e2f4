'use strict';
// The note routes on a real SQLite database, reached over HTTP.
const assert = require('node:assert/strict');
const fs = require('node:fs');
const http = require('node:http');
const os = require('node:os');
const path = require('node:path');
const { test } = require('node:test');
const Database = require('better-sqlite3');
const { createNotes } = require('../notes');

async function startServer() {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'quorix-notes-'));
  const db = new Database(path.join(dir, 'quorix.db'));
  db.exec('CREATE TABLE attachments (id TEXT PRIMARY KEY, note_id TEXT NOT NULL, name TEXT NOT NULL)');
  const notes = createNotes(db, dir);
  const send = (res, status, body) => {
    res.writeHead(status, { 'Content-Type': 'application/json' });
    res.end(JSON.stringify(body));
  };
  const server = http.createServer((req, res) => {
    notes.route(req, res, new URL(req.url, 'http://127.0.0.1'), send)
      .then((handled) => handled || send(res, 404, { error: 'not found' }))
      .catch((error) => send(res, error.status || 500, { error: error.message }));
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const base = `http://127.0.0.1:${server.address().port}/api`;
  const call = async (method, route, body) => {
    const response = await fetch(base + route, {
      method, body: body === undefined ? undefined : typeof body === 'string' ? body : JSON.stringify(body),
    });
    return { status: response.status, body: await response.json() };
  };
  return { call, db, dir, close: () => { server.close(); db.close(); fs.rmSync(dir, { recursive: true, force: true }); } };
}

test('create, read, update, list by latest change, delete with attachments', async (t) => {
  const s = await startServer();
  t.after(s.close);
  const first = await s.call('POST', '/notes', { notebook: 'meetings', title: 'Standup', body: '<p>hi</p>' });
  assert.equal(first.status, 201);
  assert.match(first.body.id, /^n_[0-9a-f]{32}$/);
  assert.equal(first.body.created_at, first.body.updated_at);
  const second = await s.call('POST', '/notes', {});
  assert.deepEqual([second.body.notebook, second.body.title, second.body.body], ['', '', '']);

  const updated = await s.call('POST', `/notes/${first.body.id}`, { body: '<p>changed</p>' });
  assert.equal(updated.status, 200);
  assert.equal(updated.body.title, 'Standup', 'members not given stay');
  assert.equal(updated.body.body, '<p>changed</p>');
  assert.ok(updated.body.updated_at > first.body.updated_at);

  const list = await s.call('GET', '/notes');
  assert.deepEqual(list.body.map((n) => n.id), [first.body.id, second.body.id]);
  assert.equal('body' in list.body[0], false);
  const full = await s.call('GET', '/notes?body=1');
  assert.deepEqual(full.body.map((n) => [n.id, n.body]), [[first.body.id, '<p>changed</p>'], [second.body.id, '']]);
  assert.equal((await s.call('GET', `/notes/${first.body.id}`)).body.body, '<p>changed</p>');

  s.db.prepare('INSERT INTO attachments (id, note_id, name) VALUES (?, ?, ?)').run('a1', first.body.id, 'x.m4a');
  fs.mkdirSync(path.join(s.dir, 'attachments', first.body.id), { recursive: true });
  assert.equal((await s.call('POST', `/notes/${first.body.id}/delete`)).status, 200);
  assert.equal(s.db.prepare('SELECT COUNT(*) AS n FROM attachments').get().n, 0);
  assert.equal(fs.existsSync(path.join(s.dir, 'attachments', first.body.id)), false);
  assert.equal((await s.call('GET', `/notes/${first.body.id}`)).status, 404);
  assert.equal((await s.call('POST', `/notes/${first.body.id}/delete`)).status, 404);
});

test('bad input is refused with a clear error and stores nothing', async (t) => {
  const s = await startServer();
  t.after(s.close);
  const cases = [
    ['POST', '/notes', '{not json', 400, 'invalid JSON'],
    ['POST', '/notes', [1, 2], 400, 'note must be a JSON object'],
    ['POST', '/notes', { title: 5 }, 400, 'title must be a string'],
    ['POST', '/notes', { body: { html: 'x' } }, 400, 'body must be a string'],
    ['GET', '/notes/..%2F..%2Fetc', undefined, 400, 'invalid note id'],
    ['GET', '/notes/%E0%A4', undefined, 400, 'invalid note id'],
    ['POST', '/notes/n_missing', { title: 'x' }, 404, 'note not found'],
    ['DELETE', '/notes', undefined, 405, 'method not allowed'],
    ['GET', '/notes/n_1/delete', undefined, 405, 'method not allowed'],
  ];
  for (const [method, route, body, status, error] of cases) {
    const answer = await s.call(method, route, body);
    assert.deepEqual([answer.status, answer.body.error], [status, error], `${method} ${route}`);
  }
  assert.deepEqual((await s.call('GET', '/notes')).body, []);
  assert.equal((await s.call('POST', '/notes', 'x'.repeat(9 * 1024 * 1024))).status, 413);
});
