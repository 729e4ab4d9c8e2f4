'use strict';
// What the server keeps about each note's text besides the note itself: a full-text index of
// titles and the plain text of bodies (SQLite FTS5; see search-query.js for its words) and
// whether the note is a to-do list, so neither search nor the task view has to read every body.
//   GET /api/search?q=TEXT&limit=N  the notes outside the trash whose title or body holds every
//                                   term of TEXT, best match first (N: 1-200, 50 when absent):
//                                   each note's summary with `title_ranges`, a plain-text
//                                   `snippet` of the body and its `snippet_ranges`, ranges being
//                                   [start, end) in UTF-16 code units
//   GET /api/tasks                  the to-do lists outside the trash, with their bodies, latest
//                                   change first
// The index follows every stored change (notes.js calls `put` and `drop` inside its own
// transactions). A note whose revision the index has not seen, from a database made before the
// index or changed by an older version of this server, is indexed again after the database
// opens, in the background.
const { noteText } = require('./note-text');
const { indexText, matchRanges, searchQuery, searchTerms, snippetComplete, snippetOf, termFinder } = require('./search-query');

const DEFAULT_LIMIT = 50;
const CATCH_UP_SLICE_MS = 50;
const MAX_LIMIT = 200;
const TODO_MARK = /<ul[^>]*\bdata-todo\b/;
const SUMMARY = 'n.id, n.notebook, n.title, n.revision, n.created_at, n.updated_at, k.todo';

function createNoteIndex(db) {
  // The index keeps no copy of the text (contentless): snippets come from the few notes found.
  // Summaries and the trash mark are read through covering indexes, so neither the list nor a
  // search reads the rows' bodies (the later columns sit behind them in each row).
  db.exec(`
    CREATE TABLE IF NOT EXISTS note_index (
      id INTEGER PRIMARY KEY, note_id TEXT NOT NULL UNIQUE, revision INTEGER NOT NULL,
      todo INTEGER NOT NULL DEFAULT 0);
    CREATE VIRTUAL TABLE IF NOT EXISTS note_words USING fts5(
      title, body, tokenize = 'unicode61', content = '', contentless_delete = 1);
    CREATE INDEX IF NOT EXISTS notes_listing ON notes (trashed_at, updated_at, id, notebook, title, revision, created_at);
    CREATE INDEX IF NOT EXISTS notes_trashed ON notes (id, trashed_at);
  `);
  const keyOf = db.prepare('SELECT id FROM note_index WHERE note_id = ?');
  const revisionOf = db.prepare('SELECT revision FROM note_index WHERE note_id = ?');
  const insertKey = db.prepare('INSERT INTO note_index (note_id, revision, todo) VALUES (?, ?, ?)');
  const updateKey = db.prepare('UPDATE note_index SET revision = ?, todo = ? WHERE id = ?');
  const deleteKey = db.prepare('DELETE FROM note_index WHERE id = ?');
  const insertText = db.prepare('INSERT INTO note_words (rowid, title, body) VALUES (?, ?, ?)');
  const deleteText = db.prepare('DELETE FROM note_words WHERE rowid = ?');
  const staleNotes = db.prepare(`
    SELECT n.id FROM notes n LEFT JOIN note_index k ON k.note_id = n.id
    WHERE k.revision IS NOT n.revision`);
  const orphanKeys = db.prepare(`
    SELECT k.note_id FROM note_index k LEFT JOIN notes n ON n.id = k.note_id WHERE n.id IS NULL`);
  const noteById = db.prepare('SELECT id, title, body, revision FROM notes WHERE id = ?');
  const listTasks = db.prepare(`
    SELECT ${SUMMARY}, n.body FROM notes n JOIN note_index k ON k.note_id = n.id
    WHERE k.todo = 1 AND n.trashed_at IS NULL ORDER BY n.updated_at DESC, n.rowid DESC`);
  const findNotes = db.prepare(`
    SELECT k.note_id AS id, k.todo FROM note_words w JOIN note_index k ON k.id = w.rowid
    JOIN notes n INDEXED BY notes_trashed ON n.id = k.note_id
    WHERE note_words MATCH ? AND n.trashed_at IS NULL
    ORDER BY bm25(note_words, 10.0, 1.0) LIMIT ?`);
  const foundNote = db.prepare(
    'SELECT id, notebook, title, body, revision, created_at, updated_at FROM notes WHERE id = ?');

  function put(note) {
    const todo = TODO_MARK.test(note.body) ? 1 : 0;
    const key = keyOf.get(note.id);
    let id;
    if (key) {
      id = key.id;
      deleteText.run(id);
      updateKey.run(note.revision, todo, id);
    } else {
      id = insertKey.run(note.id, note.revision, todo).lastInsertRowid;
    }
    insertText.run(id, indexText(note.title), indexText(noteText(note.body)));
  }

  function drop(noteId) {
    const key = keyOf.get(noteId);
    if (!key) return;
    deleteText.run(key.id);
    deleteKey.run(key.id);
  }

  // Notes the index has not seen are indexed a batch at a time after the server is up: at
  // 10,000 notes the first build takes half a minute, far too long to keep the server from
  // answering. Until it ends, search finds only what is indexed so far.
  db.transaction(() => {
    for (const { note_id: id } of orphanKeys.all()) drop(id);
  })();
  const stale = staleNotes.all().map((row) => row.id);
  // One transaction (one write to disk) per slice of time, so requests wait at most a slice.
  const indexSlice = db.transaction(() => {
    const until = performance.now() + CATCH_UP_SLICE_MS;
    while (stale.length > 0 && performance.now() < until) {
      const id = stale.pop();
      const note = noteById.get(id);
      if (note && revisionOf.get(id)?.revision !== note.revision) put(note);
    }
  });
  const indexed = new Promise((resolve) => {
    const next = () => {
      try {
        indexSlice();
      } catch (error) {
        // The database closed under it (the server stopping): the next start carries on.
        process.stderr.write(`quorix-server: search index left incomplete: ${error.message}\n`);
        stale.length = 0;
      }
      if (stale.length > 0) setImmediate(next);
      else resolve();
    };
    next();
  });

  function search(input, limit) {
    const terms = searchTerms(input);
    const match = searchQuery(terms);
    if (!match) return [];
    const finder = termFinder(terms);
    return findNotes.all(match, limit).map(({ id, todo }) => {
      const { body, ...note } = foundNote.get(id);
      const { snippet, ranges } = snippetOf(noteText(body, (text) => snippetComplete(text, finder)), finder);
      return { ...note, todo: todo === 1, title_ranges: matchRanges(note.title, finder), snippet, snippet_ranges: ranges };
    });
  }

  function limitOf(raw) {
    const limit = Number.parseInt(raw ?? '', 10);
    return Number.isFinite(limit) ? Math.min(MAX_LIMIT, Math.max(1, limit)) : DEFAULT_LIMIT;
  }

  async function route(req, res, url, send) {
    if (url.pathname !== '/api/search' && url.pathname !== '/api/tasks') return false;
    if (req.method !== 'GET') send(res, 405, { error: 'method not allowed' });
    else if (url.pathname === '/api/search') send(res, 200, search(url.searchParams.get('q'), limitOf(url.searchParams.get('limit'))));
    else send(res, 200, listTasks.all().map((note) => ({ ...note, todo: true })));
    return true;
  }

  // indexed: settles once every note stored before this start is in the index.
  return { put, drop, route, indexed };
}

module.exports = { createNoteIndex };
