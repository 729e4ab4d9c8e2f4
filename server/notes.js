'use strict';
// The notes the page keeps on the local server: id, notebook, title, HTML body, created and
// updated times. Only GET and POST are used, so the routes need no other CORS method.
//   GET  /api/notes                 list (without bodies), newest change first
//   GET  /api/notes?body=1          the same with each note's body
//   POST /api/notes                 create from { notebook?, title?, body? }
//   GET  /api/notes/{id}            one note with its body
//   POST /api/notes/{id}            update the members given ({ notebook?, title?, body? })
//   POST /api/notes/{id}/delete     delete the note and its attachments
const crypto = require('node:crypto');
const fs = require('node:fs');
const path = require('node:path');
const { HttpError } = require('./http-error');
const { readJson } = require('./json-body');

const NOTE_ID = /^[A-Za-z0-9_-]{1,128}$/;
const FIELDS = ['notebook', 'title', 'body'];

function createNotes(db, dataDir) {
  db.exec(`
    CREATE TABLE IF NOT EXISTS notes (
      id TEXT PRIMARY KEY, notebook TEXT NOT NULL, title TEXT NOT NULL, body TEXT NOT NULL,
      created_at TEXT NOT NULL, updated_at TEXT NOT NULL);
  `);
  const listNotes = db.prepare(
    'SELECT id, notebook, title, created_at, updated_at FROM notes ORDER BY updated_at DESC, rowid DESC');
  const listNotesWithBody = db.prepare(
    'SELECT id, notebook, title, body, created_at, updated_at FROM notes ORDER BY updated_at DESC, rowid DESC');
  const getNote = db.prepare('SELECT * FROM notes WHERE id = ?');
  const insertNote = db.prepare(
    'INSERT INTO notes (id, notebook, title, body, created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?)');
  const updateNote = db.prepare(
    'UPDATE notes SET notebook = ?, title = ?, body = ?, updated_at = ? WHERE id = ?');
  const deleteNote = db.prepare('DELETE FROM notes WHERE id = ?');
  const deleteAttachments = db.prepare('DELETE FROM attachments WHERE note_id = ?');

  // Members must be texts when given; anything else is refused rather than stored as "[object]".
  function fieldsOf(input) {
    if (input === null || typeof input !== 'object' || Array.isArray(input)) {
      throw new HttpError(400, 'note must be a JSON object');
    }
    const fields = {};
    for (const name of FIELDS) {
      if (input[name] === undefined) continue;
      if (typeof input[name] !== 'string') {
        throw new HttpError(400, `${name} must be a string`);
      }
      fields[name] = input[name];
    }
    return fields;
  }

  const create = db.transaction((fields) => {
    const now = new Date().toISOString();
    const id = `n_${crypto.randomUUID().replace(/-/g, '')}`;
    insertNote.run(id, fields.notebook ?? '', fields.title ?? '', fields.body ?? '', now, now);
    return getNote.get(id);
  });

  const update = db.transaction((id, fields) => {
    const note = getNote.get(id);
    if (!note) return null;
    // Two saves within one millisecond must still order by change.
    let now = new Date().toISOString();
    if (now <= note.updated_at) now = new Date(Date.parse(note.updated_at) + 1).toISOString();
    updateNote.run(fields.notebook ?? note.notebook, fields.title ?? note.title,
                   fields.body ?? note.body, now, id);
    return getNote.get(id);
  });

  const remove = db.transaction((id) => {
    const gone = deleteNote.run(id).changes > 0;
    deleteAttachments.run(id);
    return gone;
  });

  // Answers the request when it is one of the routes above; false leaves it to the caller.
  async function route(req, res, url, send) {
    if (url.pathname === '/api/notes') {
      if (req.method === 'GET') send(res, 200, (url.searchParams.get('body') === '1' ? listNotesWithBody : listNotes).all());
      else if (req.method === 'POST') send(res, 201, create(fieldsOf(await readJson(req))));
      else send(res, 405, { error: 'method not allowed' });
      return true;
    }
    const match = /^\/api\/notes\/([^/]+)(\/delete)?$/.exec(url.pathname);
    if (!match) return false;
    let id;
    try {
      id = decodeURIComponent(match[1]);
    } catch {
      id = '';
    }
    if (!NOTE_ID.test(id)) {
      send(res, 400, { error: 'invalid note id' });
      return true;
    }
    if (match[2]) {
      if (req.method !== 'POST') {
        send(res, 405, { error: 'method not allowed' });
      } else if (remove(id)) {
        fs.rmSync(path.join(dataDir, 'attachments', id), { recursive: true, force: true });
        send(res, 200, { id, deleted: true });
      } else {
        send(res, 404, { error: 'note not found' });
      }
      return true;
    }
    if (req.method === 'GET') {
      const note = getNote.get(id);
      if (note) send(res, 200, note);
      else send(res, 404, { error: 'note not found' });
    } else if (req.method === 'POST') {
      const note = update(id, fieldsOf(await readJson(req)));
      if (note) send(res, 200, note);
      else send(res, 404, { error: 'note not found' });
    } else {
      send(res, 405, { error: 'method not allowed' });
    }
    return true;
  }

  return { route };
}

module.exports = { createNotes };
