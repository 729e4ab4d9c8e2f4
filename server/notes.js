'use strict';
// The notes the page keeps on the local server: id, notebook, title, HTML body, created and
// updated times, a revision that every stored change raises, and the time the note went to the
// trash (null while it is not there). Only GET and POST are used, so the routes need no other
// CORS method. Search and the to-do lists are answered from the note index (note-index.js).
//   GET  /api/notes                 list (without bodies) of the notes not in the trash, newest change
//                                   first; `todo` tells a to-do list (the bodies stay on the server)
//   GET  /api/notes?body=1          the same with each note's body
//   POST /api/notes                 create from { notebook?, title?, body? }
//   GET  /api/notes/{id}            one note with its body (also from the trash)
//   POST /api/notes/{id}            update the members given ({ revision, notebook?, title?, body? });
//                                   refused with 409 and the stored note unless `revision` is the
//                                   stored one, so a window never overwrites a change it has not seen
//   POST /api/notes/{id}/trash      move the note to the trash (its attachments stay)
//   POST /api/notes/{id}/restore    take it out of the trash
//   POST /api/notes/{id}/delete     delete the note and its attachments for good
//   GET  /api/trash                 the notes in the trash (without bodies), latest first
//   POST /api/trash/empty           delete every note in the trash with its attachments
const crypto = require('node:crypto');
const fs = require('node:fs');
const path = require('node:path');
const { HttpError } = require('./http-error');
const { readJson } = require('./json-body');
const { createNoteIndex } = require('./note-index');

const NOTE_ID = /^[A-Za-z0-9_-]{1,128}$/;
const FIELDS = ['notebook', 'title', 'body'];

function createNotes(db, dataDir) {
  db.exec(`
    CREATE TABLE IF NOT EXISTS notes (
      id TEXT PRIMARY KEY, notebook TEXT NOT NULL, title TEXT NOT NULL, body TEXT NOT NULL,
      created_at TEXT NOT NULL, updated_at TEXT NOT NULL);
  `);
  // Databases from before revisions and the trash get the two columns; their notes start at
  // revision 1, outside the trash.
  const columns = new Set(db.prepare('PRAGMA table_info(notes)').all().map((column) => column.name));
  if (!columns.has('revision')) db.exec('ALTER TABLE notes ADD COLUMN revision INTEGER NOT NULL DEFAULT 1');
  if (!columns.has('trashed_at')) db.exec('ALTER TABLE notes ADD COLUMN trashed_at TEXT');

  const index = createNoteIndex(db);

  const SUMMARY = 'id, notebook, title, revision, created_at, updated_at';
  const listNotes = db.prepare(`
    SELECT n.id, n.notebook, n.title, n.revision, n.created_at, n.updated_at, k.todo
    FROM notes n LEFT JOIN note_index k ON k.note_id = n.id
    WHERE n.trashed_at IS NULL ORDER BY n.updated_at DESC, n.rowid DESC`);
  const listNotesWithBody = db.prepare(
    `SELECT ${SUMMARY}, body FROM notes WHERE trashed_at IS NULL ORDER BY updated_at DESC, rowid DESC`);
  const listTrash = db.prepare(
    `SELECT ${SUMMARY}, trashed_at FROM notes WHERE trashed_at IS NOT NULL ORDER BY trashed_at DESC, rowid DESC`);
  const getNote = db.prepare('SELECT * FROM notes WHERE id = ?');
  const insertNote = db.prepare(
    'INSERT INTO notes (id, notebook, title, body, created_at, updated_at, revision) VALUES (?, ?, ?, ?, ?, ?, 1)');
  const updateNote = db.prepare(
    'UPDATE notes SET notebook = ?, title = ?, body = ?, updated_at = ?, revision = revision + 1 WHERE id = ?');
  const setTrashed = db.prepare('UPDATE notes SET trashed_at = ? WHERE id = ?');
  const deleteNote = db.prepare('DELETE FROM notes WHERE id = ?');
  const deleteAttachments = db.prepare('DELETE FROM attachments WHERE note_id = ?');
  const trashedIds = db.prepare('SELECT id FROM notes WHERE trashed_at IS NOT NULL');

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
    const note = getNote.get(id);
    index.put(note);
    return note;
  });

  // The stored note after the change, or the stored note unchanged with `stale` when the change
  // was made on another revision than the stored one.
  const update = db.transaction((id, revision, fields) => {
    const note = getNote.get(id);
    if (!note) return null;
    if (note.revision !== revision) return { stale: true, note };
    // Two saves within one millisecond must still order by change.
    let now = new Date().toISOString();
    if (now <= note.updated_at) now = new Date(Date.parse(note.updated_at) + 1).toISOString();
    updateNote.run(fields.notebook ?? note.notebook, fields.title ?? note.title,
                   fields.body ?? note.body, now, id);
    const stored = getNote.get(id);
    index.put(stored);
    return { note: stored };
  });

  // The trash keeps the note and its attachments; only a deletion removes them.
  const trash = db.transaction((id, trashed) => {
    if (!getNote.get(id)) return null;
    setTrashed.run(trashed ? new Date().toISOString() : null, id);
    return getNote.get(id);
  });

  const remove = db.transaction((id) => {
    const gone = deleteNote.run(id).changes > 0;
    index.drop(id);
    deleteAttachments.run(id);
    return gone;
  });

  // The rows go in one transaction; the files after it, so a crash between leaves files without
  // a note (harmless) rather than a note without its files.
  function deleteForGood(ids) {
    db.transaction(() => ids.forEach((id) => remove(id)))();
    for (const id of ids) fs.rmSync(path.join(dataDir, 'attachments', id), { recursive: true, force: true });
  }

  function revisionOf(input) {
    const revision = input?.revision;
    if (revision === undefined) throw new HttpError(428, 'revision required');
    if (!Number.isSafeInteger(revision) || revision < 1) throw new HttpError(400, 'revision must be a positive whole number');
    return revision;
  }

  // Answers the request when it is one of the routes above; false leaves it to the caller.
  async function route(req, res, url, send) {
    if (await index.route(req, res, url, send)) return true;
    if (url.pathname === '/api/notes') {
      if (req.method === 'GET') send(res, 200, url.searchParams.get('body') === '1' ? listNotesWithBody.all() : listNotes.all().map((note) => ({ ...note, todo: note.todo === 1 })));
      else if (req.method === 'POST') send(res, 201, create(fieldsOf(await readJson(req))));
      else send(res, 405, { error: 'method not allowed' });
      return true;
    }
    if (url.pathname === '/api/trash') {
      if (req.method === 'GET') send(res, 200, listTrash.all());
      else send(res, 405, { error: 'method not allowed' });
      return true;
    }
    if (url.pathname === '/api/trash/empty') {
      if (req.method !== 'POST') {
        send(res, 405, { error: 'method not allowed' });
        return true;
      }
      const ids = trashedIds.all().map((row) => row.id);
      deleteForGood(ids);
      send(res, 200, { deleted: ids.length });
      return true;
    }
    const match = /^\/api\/notes\/([^/]+)(?:\/(delete|trash|restore))?$/.exec(url.pathname);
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
    const action = match[2];
    if (action) {
      if (req.method !== 'POST') {
        send(res, 405, { error: 'method not allowed' });
      } else if (action === 'delete') {
        if (getNote.get(id)) {
          deleteForGood([id]);
          send(res, 200, { id, deleted: true });
        } else {
          send(res, 404, { error: 'note not found' });
        }
      } else {
        const note = trash(id, action === 'trash');
        if (note) send(res, 200, note);
        else send(res, 404, { error: 'note not found' });
      }
      return true;
    }
    if (req.method === 'GET') {
      const note = getNote.get(id);
      if (note) send(res, 200, note);
      else send(res, 404, { error: 'note not found' });
    } else if (req.method === 'POST') {
      const input = await readJson(req);
      const fields = fieldsOf(input);
      const result = update(id, revisionOf(input), fields);
      if (!result) send(res, 404, { error: 'note not found' });
      else if (result.stale) send(res, 409, { error: 'note changed elsewhere', note: result.note });
      else send(res, 200, result.note);
    } else {
      send(res, 405, { error: 'method not allowed' });
    }
    return true;
  }

  // indexed: settles once the search index holds every note stored before this start.
  return { route, indexed: index.indexed };
}

module.exports = { createNotes };
