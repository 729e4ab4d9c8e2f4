'use strict';
// The note routes on a real SQLite database in a folder of its own, served over HTTP.
const fs = require('node:fs');
const http = require('node:http');
const os = require('node:os');
const path = require('node:path');
const Database = require('better-sqlite3');
const { createNotes } = require('../notes');

// prepare(db): lays out an older database before the routes open it. reopen() serves the same
// folder again, as the next start of the server would.
async function startServer(prepare = () => {}, dir = fs.mkdtempSync(path.join(os.tmpdir(), 'quorix-notes-'))) {
  const db = new Database(path.join(dir, 'quorix.db'));
  db.exec('CREATE TABLE IF NOT EXISTS attachments (id TEXT PRIMARY KEY, note_id TEXT NOT NULL, name TEXT NOT NULL)');
  prepare(db);
  const notes = createNotes(db, dir);
  await notes.indexed;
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
  const stop = () => {
    server.close();
    db.close();
  };
  const reopen = () => {
    stop();
    return startServer(() => {}, dir);
  };
  return { call, db, dir, reopen, close: () => { stop(); fs.rmSync(dir, { recursive: true, force: true }); } };
}

module.exports = { startServer };
