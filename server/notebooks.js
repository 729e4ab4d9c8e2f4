'use strict';
// Notebooks as things of their own: one may exist without notes, and renaming or deleting one acts
// on its notes. A note names its notebook in `notes.notebook`; the table keeps the notebooks that
// were made on purpose, so an empty one stays. A notebook that notes name but that was never made
// here (older databases) is listed all the same. "" is the default notebook and "meetings" the one
// of meeting notes: the page shows both under names of its language. Only GET and POST are used.
//   GET  /api/notebooks          [{ name, count }]: the default first, then by name; count is the
//                                number of its notes not in the trash
//   POST /api/notebooks          create an empty one from { name } (201; 409 when it exists)
//   POST /api/notebooks/rename   { from, to }: the notebook and all its notes (those in the trash
//                                too, so a restored note comes back where it went) take the new
//                                name; each moved note gets a new revision, so a window holding an
//                                older one does not save it back under the old name (409 when `to`
//                                exists; the default and the meetings notebook keep their names)
//   POST /api/notebooks/delete   { name }: its notes go to the trash, not away; the default
//                                notebook cannot be deleted. A note restored later brings its
//                                notebook back.
const { HttpError } = require('./http-error');
const { readJson } = require('./json-body');

const DEFAULT_NOTEBOOK = '';
const MEETING_NOTEBOOK = 'meetings';
const MAX_NAME_LENGTH = 100;

// The name as stored, or a 400 that says what is wrong with it. Names are compared as written,
// after trimming and Unicode normalisation (so "Café" typed two ways is one notebook).
function notebookName(raw, what = 'name') {
  if (typeof raw !== 'string') throw new HttpError(400, `${what} must be a string`);
  const name = raw.normalize('NFC').trim();
  if (name === '') throw new HttpError(400, `${what} must not be empty`);
  if ([...name].length > MAX_NAME_LENGTH) throw new HttpError(400, `${what} is longer than ${MAX_NAME_LENGTH} characters`);
  if (/[\u0000-\u001f\u007f-\u009f\u2028\u2029]/.test(name)) throw new HttpError(400, `${what} must not hold control characters`);
  if (name === MEETING_NOTEBOOK) throw new HttpError(400, `${what} "${MEETING_NOTEBOOK}" is kept for meeting notes`);
  return name;
}

function createNotebooks(db) {
  db.exec('CREATE TABLE IF NOT EXISTS notebooks (name TEXT PRIMARY KEY, created_at TEXT NOT NULL)');
  const listCounts = db.prepare(`
    SELECT name, SUM(live) AS count FROM (
      SELECT name, 0 AS live FROM notebooks
      UNION ALL SELECT notebook AS name, CASE WHEN trashed_at IS NULL THEN 1 ELSE 0 END AS live FROM notes
    ) GROUP BY name`);
  const hasLiveNotes = db.prepare('SELECT 1 FROM notes WHERE notebook = ? AND trashed_at IS NULL LIMIT 1');
  const isMade = db.prepare('SELECT 1 FROM notebooks WHERE name = ?');
  const insert = db.prepare('INSERT OR IGNORE INTO notebooks (name, created_at) VALUES (?, ?)');
  const drop = db.prepare('DELETE FROM notebooks WHERE name = ?');
  const moveNotes = db.prepare('UPDATE notes SET notebook = ?, revision = revision + 1 WHERE notebook = ?');
  const trashNotes = db.prepare('UPDATE notes SET trashed_at = ? WHERE notebook = ? AND trashed_at IS NULL');
  const countOf = db.prepare('SELECT COUNT(*) AS count FROM notes WHERE notebook = ? AND trashed_at IS NULL');

  const exists = (name) => Boolean(isMade.get(name) || hasLiveNotes.get(name));

  // Notebooks whose notes are all in the trash and that were not made on purpose are gone.
  function list() {
    const rows = listCounts.all().filter((row) => row.count > 0 || row.name === DEFAULT_NOTEBOOK || isMade.get(row.name));
    if (!rows.some((row) => row.name === DEFAULT_NOTEBOOK)) rows.push({ name: DEFAULT_NOTEBOOK, count: 0 });
    const order = (row) => (row.name === DEFAULT_NOTEBOOK ? 0 : 1);
    return rows.sort((a, b) => order(a) - order(b) || (a.name < b.name ? -1 : a.name > b.name ? 1 : 0));
  }

  const create = db.transaction((name) => {
    if (exists(name)) throw new HttpError(409, 'a notebook of that name exists');
    insert.run(name, new Date().toISOString());
    return { name, count: 0 };
  });

  const rename = db.transaction((from, to) => {
    if (from === to) throw new HttpError(400, 'the new name is the same');
    if (!exists(from)) throw new HttpError(404, 'notebook not found');
    if (exists(to)) throw new HttpError(409, 'a notebook of that name exists');
    const moved = moveNotes.run(to, from).changes;
    drop.run(from);
    insert.run(to, new Date().toISOString());
    return { name: to, count: countOf.get(to).count, moved };
  });

  const remove = db.transaction((name) => {
    if (!exists(name)) throw new HttpError(404, 'notebook not found');
    const trashed = trashNotes.run(new Date().toISOString(), name).changes;
    drop.run(name);
    return { name, trashed };
  });

  // The stored name of an existing notebook given in the request (the default and meetings
  // notebooks are named as stored; they cannot be made or renamed into).
  function existingName(raw, what) {
    if (raw === DEFAULT_NOTEBOOK || raw === MEETING_NOTEBOOK) return raw;
    return notebookName(raw, what);
  }

  async function route(req, res, url, send) {
    const action = /^\/api\/notebooks(?:\/(rename|delete))?$/.exec(url.pathname);
    if (!action) return false;
    if (!action[1] && req.method === 'GET') {
      send(res, 200, list());
      return true;
    }
    if (req.method !== 'POST') {
      send(res, 405, { error: 'method not allowed' });
      return true;
    }
    const input = await readJson(req);
    if (input === null || typeof input !== 'object' || Array.isArray(input)) throw new HttpError(400, 'expected a JSON object');
    if (!action[1]) {
      send(res, 201, create(notebookName(input.name)));
    } else if (action[1] === 'rename') {
      const from = existingName(input.from, 'from');
      if (from === DEFAULT_NOTEBOOK || from === MEETING_NOTEBOOK) throw new HttpError(400, 'this notebook keeps its name');
      send(res, 200, rename(from, notebookName(input.to, 'to')));
    } else {
      const name = existingName(input.name, 'name');
      if (name === DEFAULT_NOTEBOOK) throw new HttpError(400, 'the default notebook cannot be deleted');
      send(res, 200, remove(name));
    }
    return true;
  }

  return { route, list };
}

module.exports = { createNotebooks, DEFAULT_NOTEBOOK, MEETING_NOTEBOOK };
