'use strict';
// Notebooks on a real SQLite database with the note routes beside them, reached over HTTP.
const assert = require('node:assert/strict');
const fs = require('node:fs');
const http = require('node:http');
const os = require('node:os');
const path = require('node:path');
const { test } = require('node:test');
const Database = require('better-sqlite3');
const { createNotebooks } = require('../notebooks');
const { createNotes } = require('../notes');

async function startServer() {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'quorix-notebooks-'));
  const db = new Database(path.join(dir, 'quorix.db'));
  db.exec('CREATE TABLE attachments (id TEXT PRIMARY KEY, note_id TEXT NOT NULL, name TEXT NOT NULL)');
  const notes = createNotes(db, dir);
  const notebooks = createNotebooks(db);
  const send = (res, status, body) => {
    res.writeHead(status, { 'Content-Type': 'application/json' });
    res.end(JSON.stringify(body));
  };
  const server = http.createServer(async (req, res) => {
    const url = new URL(req.url, 'http://127.0.0.1');
    try {
      if (!(await notes.route(req, res, url, send)) && !(await notebooks.route(req, res, url, send))) send(res, 404, { error: 'not found' });
    } catch (error) {
      send(res, error.status || 500, { error: error.message });
    }
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const base = `http://127.0.0.1:${server.address().port}/api`;
  const call = async (method, route, body) => {
    const response = await fetch(base + route, { method, body: body === undefined ? undefined : JSON.stringify(body) });
    return { status: response.status, body: await response.json() };
  };
  const counts = async () => Object.fromEntries((await call('GET', '/notebooks')).body.map((n) => [n.name, n.count]));
  return { call, counts, close: () => { server.close(); db.close(); fs.rmSync(dir, { recursive: true, force: true }); } };
}

test('notebooks are listed with their counts, made empty, renamed with their notes and deleted into the trash', async (t) => {
  const s = await startServer();
  t.after(s.close);
  assert.deepEqual((await s.call('GET', '/notebooks')).body, [{ name: '', count: 0 }], 'the default notebook is always there');

  assert.equal((await s.call('POST', '/notebooks', { name: '  Work ' })).status, 201);
  const plan = (await s.call('POST', '/notes', { notebook: 'Work', title: 'plan' })).body;
  await s.call('POST', '/notes', { notebook: 'meetings', title: 'standup' });
  await s.call('POST', '/notes', { title: 'loose' });
  assert.equal((await s.call('POST', '/notebooks', { name: 'Empty' })).status, 201);
  assert.deepEqual((await s.call('GET', '/notebooks')).body.map((n) => n.name), ['', 'Empty', 'Work', 'meetings']);
  assert.deepEqual(await s.counts(), { '': 1, Empty: 0, Work: 1, meetings: 1 });

  // A window that still holds the note's old revision cannot save it back under the old name.
  const renamed = await s.call('POST', '/notebooks/rename', { from: 'Work', to: 'Projects' });
  assert.deepEqual([renamed.status, renamed.body.name, renamed.body.count], [200, 'Projects', 1]);
  const moved = (await s.call('GET', `/notes/${plan.id}`)).body;
  assert.deepEqual([moved.notebook, moved.revision], ['Projects', 2]);
  assert.equal((await s.call('POST', `/notes/${plan.id}`, { revision: 1, notebook: 'Work' })).status, 409);
  assert.deepEqual(await s.counts(), { '': 1, Empty: 0, Projects: 1, meetings: 1 });

  const deleted = await s.call('POST', '/notebooks/delete', { name: 'Projects' });
  assert.deepEqual(deleted.body, { name: 'Projects', trashed: 1 });
  assert.deepEqual(await s.counts(), { '': 1, Empty: 0, meetings: 1 });
  const trash = (await s.call('GET', '/trash')).body;
  assert.deepEqual(trash.map((n) => [n.id, n.notebook]), [[plan.id, 'Projects']], 'its note is in the trash, not gone');

  // Restored, the note brings its notebook back with it.
  assert.equal((await s.call('POST', `/notes/${plan.id}/restore`)).status, 200);
  assert.deepEqual(await s.counts(), { '': 1, Empty: 0, Projects: 1, meetings: 1 });

  // The meeting notebook can be deleted (its notes to the trash) and comes back with the next meeting note.
  assert.deepEqual((await s.call('POST', '/notebooks/delete', { name: 'meetings' })).body.trashed, 1);
  assert.equal('meetings' in (await s.counts()), false);
});

test('a notebook that was renamed before keeps its trashed notes: restoring puts them under the new name', async (t) => {
  const s = await startServer();
  t.after(s.close);
  const note = (await s.call('POST', '/notes', { notebook: 'Old', title: 'kept' })).body;
  await s.call('POST', `/notes/${note.id}/trash`);
  assert.equal('Old' in (await s.counts()), false, 'a notebook with only trashed notes that was never made is not listed');
  await s.call('POST', '/notes', { notebook: 'Old', title: 'other' });
  await s.call('POST', '/notebooks/rename', { from: 'Old', to: 'New' });
  await s.call('POST', `/notes/${note.id}/restore`);
  assert.deepEqual(await s.counts(), { '': 0, New: 2 });
});

test('names are checked and clashes refused without changing anything', async (t) => {
  const s = await startServer();
  t.after(s.close);
  await s.call('POST', '/notebooks', { name: 'Work' });
  await s.call('POST', '/notebooks', { name: 'Home' });
  await s.call('POST', '/notes', { notebook: 'Home', title: 'h' });
  const cases = [
    ['POST', '/notebooks', { name: 'Work' }, 409],
    ['POST', '/notebooks', { name: 'Cafe\u0301' }, 201],
    ['POST', '/notebooks', { name: 'Caf\u00e9' }, 409],
    ['POST', '/notebooks', { name: '   ' }, 400],
    ['POST', '/notebooks', { name: 42 }, 400],
    ['POST', '/notebooks', {}, 400],
    ['POST', '/notebooks', { name: 'x'.repeat(101) }, 400],
    ['POST', '/notebooks', { name: 'a\nb' }, 400],
    ['POST', '/notebooks', { name: 'meetings' }, 400],
    ['POST', '/notebooks', [], 400],
    ['POST', '/notebooks/rename', { from: 'Work', to: 'Home' }, 409],
    ['POST', '/notebooks/rename', { from: 'Nope', to: 'Other' }, 404],
    ['POST', '/notebooks/rename', { from: 'Work', to: 'meetings' }, 400],
    ['POST', '/notebooks/rename', { from: 'meetings', to: 'Calls' }, 400],
    ['POST', '/notebooks/rename', { from: '', to: 'Inbox' }, 400],
    ['POST', '/notebooks/rename', { from: 'Work', to: 'Work' }, 400],
    ['POST', '/notebooks/delete', { name: '' }, 400],
    ['POST', '/notebooks/delete', { name: 'Nope' }, 404],
    ['GET', '/notebooks/rename', undefined, 405],
  ];
  for (const [method, route, body, status] of cases) {
    assert.equal((await s.call(method, route, body)).status, status, `${method} ${route} ${JSON.stringify(body)}`);
  }
  assert.deepEqual(await s.counts(), { '': 0, Café: 0, Home: 1, Work: 0 });
});
