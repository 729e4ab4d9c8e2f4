'use strict';
// Stand-in local server for the desktop shell: keeps "quorix.db" (SQLite) with a stable server id
// in QUORIX_DATA_DIR, answers the health check, stores and lists a note's attachments, and ends
// when the shell that started it (QUORIX_PARENT_PID) is gone.
const crypto = require('node:crypto');
const fs = require('node:fs');
const http = require('node:http');
const path = require('node:path');
const Database = require('better-sqlite3');
const { createNotes } = require('./notes');

const MAX_ATTACHMENT_BYTES = 64 * 1024 * 1024;
const NOTE_ID = /^[A-Za-z0-9_-]{1,128}$/;

function fail(message) {
  process.stderr.write(`${message}\n`);
  process.exit(1);
}

const port = Number(process.env.QUORIX_PORT);
if (!Number.isInteger(port) || port < 1 || port > 65535) fail(`invalid QUORIX_PORT: ${process.env.QUORIX_PORT}`);
const dataDir = process.env.QUORIX_DATA_DIR;
if (!dataDir) fail('QUORIX_DATA_DIR is not set');
fs.mkdirSync(dataDir, { recursive: true });

// An installed package carries the database addon built for each Node.js release it supports
// (native/node-<ABI>/); a development tree has only the one npm built for the machine's Node.js.
function databaseAddon() {
  const file = path.join(__dirname, 'native', `node-${process.versions.modules}`, 'better_sqlite3.node');
  return fs.existsSync(file) ? file : null;
}

const db = new Database(path.join(dataDir, 'quorix.db'), { nativeBinding: databaseAddon() });
db.exec(`
  CREATE TABLE IF NOT EXISTS meta (key TEXT PRIMARY KEY, value TEXT NOT NULL);
  CREATE TABLE IF NOT EXISTS attachments (
    id TEXT PRIMARY KEY, note_id TEXT NOT NULL, name TEXT NOT NULL, size INTEGER NOT NULL,
    file TEXT NOT NULL, created_at TEXT NOT NULL);
  CREATE INDEX IF NOT EXISTS attachments_by_note ON attachments (note_id, created_at);
`);
db.prepare('INSERT OR IGNORE INTO meta (key, value) VALUES (?, ?)').run('server_id', crypto.randomUUID());
const serverId = db.prepare('SELECT value FROM meta WHERE key = ?').get('server_id').value;
const notes = createNotes(db, dataDir);

const insertAttachment = db.prepare(
  'INSERT INTO attachments (id, note_id, name, size, file, created_at) VALUES (?, ?, ?, ?, ?, ?)');
const listAttachments = db.prepare(
  'SELECT id, note_id, name, size, created_at FROM attachments WHERE note_id = ? ORDER BY created_at, rowid');

// The page is served from the shell's own scheme, so every answer allows any origin.
const CORS = {
  'Access-Control-Allow-Origin': '*',
  'Access-Control-Allow-Methods': 'GET, POST, OPTIONS',
  'Access-Control-Allow-Headers': 'Content-Type',
};

// Only the shell's page may use the server. Any web page open in a browser on this machine can
// send requests to the loopback port too: those carry a web origin (http, https), or, after DNS
// rebinding, a host name of their own. Both are refused before anything is read or stored.
const LOOPBACK_HOSTS = new Set(['127.0.0.1', 'localhost', '[::1]']);
function fromTheShell(req) {
  const origin = req.headers.origin;
  if (origin && /^https?:/i.test(origin)) return false;
  const host = String(req.headers.host || '').toLowerCase().replace(/:\d+$/, '');
  return LOOPBACK_HOSTS.has(host);
}

function send(res, status, body) {
  const text = JSON.stringify(body);
  res.writeHead(status, { ...CORS, 'Content-Type': 'application/json; charset=utf-8',
                          'Content-Length': Buffer.byteLength(text) });
  res.end(text);
}

// A file name without folders; empty or dot-only names get a neutral one.
function safeName(raw) {
  const base = String(raw || '').split(/[\\/]/).pop().replace(/[\u0000-\u001f]/g, '').slice(0, 200);
  return base === '' || /^\.+$/.test(base) ? 'attachment' : base;
}

function readBody(req, limit) {
  return new Promise((resolve, reject) => {
    const chunks = [];
    let size = 0;
    req.on('data', (chunk) => {
      size += chunk.length;
      if (size > limit) {
        reject(Object.assign(new Error('attachment too large'), { status: 413 }));
        req.destroy();
        return;
      }
      chunks.push(chunk);
    });
    req.on('end', () => resolve(Buffer.concat(chunks)));
    req.on('error', reject);
  });
}

async function storeAttachment(req, res, noteId, url) {
  const body = await readBody(req, MAX_ATTACHMENT_BYTES);
  const id = crypto.randomUUID();
  const name = safeName(url.searchParams.get('name'));
  const folder = path.join(dataDir, 'attachments', noteId);
  fs.mkdirSync(folder, { recursive: true });
  const file = path.join('attachments', noteId, `${id}-${name}`);
  fs.writeFileSync(path.join(dataDir, file), body);
  const createdAt = new Date().toISOString();
  insertAttachment.run(id, noteId, name, body.length, file, createdAt);
  send(res, 201, { id, note_id: noteId, name, size: body.length, created_at: createdAt });
}

async function handle(req, res) {
  const url = new URL(req.url, 'http://127.0.0.1');
  if (!fromTheShell(req)) {
    send(res, 403, { error: 'forbidden' });
    return;
  }
  if (req.method === 'OPTIONS') {
    res.writeHead(204, CORS);
    res.end();
    return;
  }
  if (url.pathname === '/api/health' && req.method === 'GET') {
    send(res, 200, { status: 'ok', server_id: serverId });
    return;
  }
  const match = /^\/api\/notes\/([^/]+)\/attachments$/.exec(url.pathname);
  if (match) {
    let noteId;
    try {
      noteId = decodeURIComponent(match[1]);
    } catch {
      noteId = '';
    }
    if (!NOTE_ID.test(noteId)) {
      send(res, 400, { error: 'invalid note id' });
      return;
    }
    if (req.method === 'GET') {
      send(res, 200, listAttachments.all(noteId));
      return;
    }
    if (req.method === 'POST') {
      await storeAttachment(req, res, noteId, url);
      return;
    }
    send(res, 405, { error: 'method not allowed' });
    return;
  }
  if (await notes.route(req, res, url, send)) return;
  send(res, 404, { error: 'not found' });
}

const server = http.createServer((req, res) => {
  handle(req, res).catch((error) => {
    if (!res.headersSent) send(res, error.status || 500, { error: error.message });
  });
});

server.on('error', (error) => fail(`cannot listen on 127.0.0.1:${port}: ${error.message}`));
server.listen(port, '127.0.0.1', () => {
  process.stdout.write(`quorix-server listening on http://127.0.0.1:${port}\n`);
});

// The shell may end without stopping us (even by SIGKILL): poll its process id, and notice being
// handed to another parent when the shell was our direct parent.
const parentPid = Number(process.env.QUORIX_PARENT_PID);
if (Number.isInteger(parentPid) && parentPid > 0) {
  const directChild = process.ppid === parentPid;
  const timer = setInterval(() => {
    let alive = true;
    try {
      process.kill(parentPid, 0);
    } catch (error) {
      alive = error.code === 'EPERM';
    }
    if (!alive || (directChild && process.ppid !== parentPid)) {
      db.close();
      process.exit(0);
    }
  }, 500);
  timer.unref();
}
