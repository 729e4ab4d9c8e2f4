'use strict';
// The note routes on a real SQLite database, reached over HTTP.
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { test } = require('node:test');
const { startServer } = require('../test-support/notes-server');

test('create, read, update, list by latest change, delete for good with attachments', async (t) => {
  const s = await startServer();
  t.after(s.close);
  const first = await s.call('POST', '/notes', { notebook: 'meetings', title: 'Standup', body: '<p>hi</p>' });
  assert.equal(first.status, 201);
  assert.match(first.body.id, /^n_[0-9a-f]{32}$/);
  assert.equal(first.body.created_at, first.body.updated_at);
  const second = await s.call('POST', '/notes', {});
  assert.deepEqual([second.body.notebook, second.body.title, second.body.body], ['', '', '']);

  assert.equal(first.body.revision, 1);
  const updated = await s.call('POST', `/notes/${first.body.id}`, { revision: 1, body: '<p>changed</p>' });
  assert.equal(updated.status, 200);
  assert.equal(updated.body.revision, 2);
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
    ['POST', '/notes/n_missing', { revision: 1, title: 'x' }, 404, 'note not found'],
    ['POST', '/notes/n_missing/trash', undefined, 404, 'note not found'],
    ['GET', '/trash/empty', undefined, 405, 'method not allowed'],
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

test('a save is stored only when made on the stored revision; a stale one gets the stored note', async (t) => {
  const s = await startServer();
  t.after(s.close);
  const { id } = (await s.call('POST', '/notes', { title: 'Plan', body: '<p>a</p>' })).body;
  // Two windows read revision 1; the first save wins, the second is refused and learns what is stored.
  assert.equal((await s.call('POST', `/notes/${id}`, { revision: 1, body: '<p>from one</p>' })).status, 200);
  const cases = [
    [{ revision: 1, body: '<p>from two</p>' }, 409, 'note changed elsewhere'],
    [{ revision: 3, body: '<p>ahead</p>' }, 409, 'note changed elsewhere'],
    [{ body: '<p>no revision</p>' }, 428, 'revision required'],
    [{ revision: '2', body: 'x' }, 400, 'revision must be a positive whole number'],
    [{ revision: 2.5, body: 'x' }, 400, 'revision must be a positive whole number'],
    [{ revision: 0, body: 'x' }, 400, 'revision must be a positive whole number'],
  ];
  for (const [input, status, error] of cases) {
    const answer = await s.call('POST', `/notes/${id}`, input);
    assert.deepEqual([answer.status, answer.body.error], [status, error], JSON.stringify(input));
    if (status === 409) assert.deepEqual([answer.body.note.revision, answer.body.note.body], [2, '<p>from one</p>']);
  }
  const stored = (await s.call('GET', `/notes/${id}`)).body;
  assert.deepEqual([stored.revision, stored.body, stored.title], [2, '<p>from one</p>', 'Plan']);
  assert.equal((await s.call('POST', `/notes/${id}`, { revision: 2, title: 'Plan B' })).body.revision, 3);
});

test('a database from before revisions and the trash opens with its notes at revision 1', async (t) => {
  const s = await startServer((db) => {
    db.exec(`CREATE TABLE notes (id TEXT PRIMARY KEY, notebook TEXT NOT NULL, title TEXT NOT NULL, body TEXT NOT NULL,
                                 created_at TEXT NOT NULL, updated_at TEXT NOT NULL)`);
    db.prepare('INSERT INTO notes VALUES (?, ?, ?, ?, ?, ?)').run('n_old', '', 'Old', '<p>kept</p>', '2024-01-01T00:00:00.000Z', '2024-01-01T00:00:00.000Z');
  });
  t.after(s.close);
  const [old] = (await s.call('GET', '/notes?body=1')).body;
  assert.deepEqual([old.id, old.body, old.revision], ['n_old', '<p>kept</p>', 1]);
  assert.equal((await s.call('POST', '/notes/n_old', { revision: 1, body: '<p>new</p>' })).body.revision, 2);
  assert.deepEqual((await s.call('GET', '/trash')).body, []);
});

test('the trash keeps a note and its attachments until it is emptied; restore brings the note back', async (t) => {
  const s = await startServer();
  t.after(s.close);
  const keep = (await s.call('POST', '/notes', { title: 'Keep' })).body;
  const gone = (await s.call('POST', '/notes', { title: 'Gone', body: '<p>words</p>' })).body;
  const back = (await s.call('POST', '/notes', { title: 'Back' })).body;
  for (const note of [gone, back]) {
    s.db.prepare('INSERT INTO attachments (id, note_id, name) VALUES (?, ?, ?)').run(`a_${note.id}`, note.id, 'meeting.m4a');
    fs.mkdirSync(path.join(s.dir, 'attachments', note.id), { recursive: true });
    fs.writeFileSync(path.join(s.dir, 'attachments', note.id, 'meeting.m4a'), 'audio');
  }
  const attachmentFile = (note) => path.join(s.dir, 'attachments', note.id, 'meeting.m4a');

  for (const note of [gone, back]) {
    const trashed = await s.call('POST', `/notes/${note.id}/trash`);
    assert.equal(trashed.status, 200);
    assert.ok(trashed.body.trashed_at);
  }
  assert.deepEqual((await s.call('GET', '/notes')).body.map((n) => n.id), [keep.id]);
  assert.deepEqual((await s.call('GET', '/trash')).body.map((n) => n.title).sort(), ['Back', 'Gone']);
  assert.equal((await s.call('GET', `/notes/${gone.id}`)).body.body, '<p>words</p>', 'a note in the trash can still be read');
  assert.ok(fs.existsSync(attachmentFile(gone)) && fs.existsSync(attachmentFile(back)));

  const restored = await s.call('POST', `/notes/${back.id}/restore`);
  assert.equal(restored.body.trashed_at, null);
  assert.deepEqual((await s.call('GET', '/notes')).body.map((n) => n.id).sort(), [keep.id, back.id].sort());

  assert.deepEqual((await s.call('POST', '/trash/empty')).body, { deleted: 1 });
  assert.equal((await s.call('GET', `/notes/${gone.id}`)).status, 404);
  assert.equal(fs.existsSync(attachmentFile(gone)), false);
  assert.equal(s.db.prepare('SELECT COUNT(*) AS n FROM attachments WHERE note_id = ?').get(gone.id).n, 0);
  assert.ok(fs.existsSync(attachmentFile(back)), 'a restored note keeps its attachment');
  assert.deepEqual((await s.call('GET', '/trash')).body, []);
  assert.deepEqual((await s.call('POST', '/trash/empty')).body, { deleted: 0 });
});
