'use strict';
// Stand-in local server for the desktop shell: keeps "quorix.db" (SQLite) with a stable server id
// in QUORIX_DATA_DIR, answers the health check, stores and lists a note's attachments, and ends
// when the shell that started it (QUORIX_PARENT_PID) is gone. It serves only the page of the
// launch that started it (QUORIX_LAUNCH_SECRET, see launch-secret.js).
//   GET  /api/health                         open to all: { status, server_id }
//   GET  /api/notes/{id}/attachments         the note's attachments, oldest first, each with its
//                                            path on disk and a read link (attachment-files.js)
//   POST /api/notes/{id}/attachments?name=…  the body is the file, stored under the sanitised name
//   POST /api/notes/{id}/attachments/copy    { path }: a copy of that file (one the user chose or
//                                            dropped), under its own name
// Notes, notebooks and reading attachments back: notes.js, notebooks.js, attachment-files.js.
const crypto = require('node:crypto');
const fs = require('node:fs');
const http = require('node:http');
const path = require('node:path');
const Database = require('better-sqlite3');
const { followBody } = require('./body-events');
const { HttpError, errorAnswer } = require('./http-error');
const { readJson } = require('./json-body');
const { KEY_HEADER, PROOF_HEADER, carriesKey, readLaunchSecret } = require('./launch-secret');
const { createAttachmentFiles } = require('./attachment-files');
const { createNotebooks } = require('./notebooks');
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
const launch = readLaunchSecret(process.env.QUORIX_LAUNCH_SECRET);
if (!launch) fail('QUORIX_LAUNCH_SECRET must be 64 lower-case hexadecimal digits');
// Nothing this process starts needs it.
delete process.env.QUORIX_LAUNCH_SECRET;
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
const notebooks = createNotebooks(db);
const attachmentFiles = createAttachmentFiles(db, dataDir, `${launch.key}${launch.proof}`);

const insertAttachment = db.prepare(
  'INSERT INTO attachments (id, note_id, name, size, file, created_at) VALUES (?, ?, ?, ?, ?, ?)');
const listAttachments = db.prepare(
  'SELECT id, note_id, name, size, created_at, file FROM attachments WHERE note_id = ? ORDER BY created_at, rowid');

// The shell's page is served from the shell's own scheme; it is the only origin that may use the
// server. Requests without an origin come from programs, not from web pages.
const SHELL_ORIGIN = 'quorix://localhost';
const SHELL_CORS = {
  'Access-Control-Allow-Origin': SHELL_ORIGIN,
  'Access-Control-Allow-Methods': 'GET, POST, OPTIONS',
  'Access-Control-Allow-Headers': `Content-Type, ${KEY_HEADER}`,
  'Access-Control-Expose-Headers': PROOF_HEADER,
  // The key makes every request one that is asked about first; the answer holds for a while.
  'Access-Control-Max-Age': '600',
  Vary: 'Origin',
};

// Any web page open in a browser on this machine can send requests to the loopback port too:
// those carry an origin of their own ("null" from sandboxed frames and data: pages, file:,
// extension origins), or, after DNS rebinding, a host name of their own. Both are refused before
// anything is read or stored.
const LOOPBACK_HOSTS = new Set(['127.0.0.1', 'localhost', '[::1]']);
function fromTheShell(req) {
  const origin = req.headers.origin;
  if (origin !== undefined && origin !== SHELL_ORIGIN) return false;
  const host = String(req.headers.host || '').toLowerCase().replace(/:\d+$/, '');
  return LOOPBACK_HOSTS.has(host);
}

function corsFor(req) {
  return req.headers.origin === SHELL_ORIGIN && fromTheShell(req) ? SHELL_CORS : {};
}

// Only a request that carried this launch's key gets the proof back.
const proofFor = (req) => (carriesKey(req, launch.key) ? { [PROOF_HEADER]: launch.proof } : {});

function send(req, res, status, body, extra = {}) {
  const text = JSON.stringify(body);
  res.writeHead(status, { ...corsFor(req), ...proofFor(req), ...extra,
                          'Content-Type': 'application/json; charset=utf-8', 'Content-Length': Buffer.byteLength(text) });
  res.end(text);
}

// The stored name is kept to what one file-system name can hold, cut after a whole character
// (a grapheme, so an emoji or an accented letter is never split).
const MAX_NAME_BYTES = 255;
const graphemes = new Intl.Segmenter(undefined, { granularity: 'grapheme' });
function cutToBytes(text, limit) {
  let out = '';
  let bytes = 0;
  for (const { segment } of graphemes.segment(text)) {
    const size = Buffer.byteLength(segment);
    if (bytes + size > limit) break;
    out += segment;
    bytes += size;
  }
  return out;
}

// A file name without folders; empty or dot-only names get a neutral one.
function safeName(raw) {
  const base = cutToBytes(String(raw || '').split(/[\\/]/).pop().replace(/[\u0000-\u001f\u007f]/g, ''),
                          MAX_NAME_BYTES);
  return base === '' || /^\.+$/.test(base) ? 'attachment' : base;
}

// ---- uploads ----------------------------------------------------------------------------------
// An upload is streamed into a temporary file beside its final name, so memory stays flat however
// many run at once. Once complete it is made durable the way the recording parts are: the file is
// fsynced, renamed over its final name, and the folder fsynced; a crash leaves either nothing or
// the whole file.
const UPLOAD_SUFFIX = '.upload';
// How long a client may stay silent while the rest of a refused body is dropped (answerThenClose).
const LINGER_MS = 2000;

async function fsyncPath(target) {
  const handle = await fs.promises.open(target, 'r');
  try {
    await handle.sync();
  } finally {
    await handle.close();
  }
}

// Creates the note's folder and makes the folder entries above it durable, up to the data
// directory. Also when the folder exists: a crash may have come between its creation and the
// fsync of its parent, and the upload is acknowledged only once its whole path is durable.
async function makeDurableFolder(folder) {
  await fs.promises.mkdir(folder, { recursive: true });
  const root = path.resolve(dataDir);
  for (let dir = path.dirname(path.resolve(folder)); ; dir = path.dirname(dir)) {
    await fsyncPath(dir);
    if (dir === root || dir === path.dirname(dir)) break;
  }
}

// Writes the request's body into an open file; resolves to its size, or to -1 once it passes the
// limit (the writing then stops and the rest of the body is left unread).
function receiveBody(req, handle, limit) {
  let size = 0;
  return followBody(req, {
    onData(chunk, done) {
      size += chunk.length;
      if (size > limit) {
        req.pause();
        done.resolve(-1);
        return;
      }
      // One write at a time: the socket is paused meanwhile, so nothing piles up in memory.
      req.pause();
      handle.write(chunk).then(() => {
        if (!done.settled) req.resume();
      }, (error) => done.reject(error));
    },
    onEnd: (done) => done.resolve(size),
    onGone: (done) => done.reject(new HttpError(400, 'upload interrupted')),
  });
}

// Answers while the client may still be sending, then closes without losing the answer: closing
// a socket that holds unread bytes resets the connection, and the client would never read the
// answer. So the answer goes out, the sending side is closed, and the rest of the body is read and
// dropped until the client closes or stays silent for a moment.
function answerThenClose(req, res, status, body) {
  const socket = req.socket;
  // Called by node's HTTP server once a "Connection: close" answer is written.
  socket.destroySoon = () => {
    socket.end();
    socket.setTimeout(LINGER_MS, () => socket.destroy());
    socket.on('end', () => socket.destroy());
  };
  req.resume();
  send(req, res, status, body, { Connection: 'close' });
}

function refuseTooLarge(req, res) {
  answerThenClose(req, res, 413, { error: 'attachment too large' });
}

// Stores an attachment of the note under the sanitised `rawName`: `fill(handle)` writes its bytes
// and resolves to their count, or to -1 past the size limit. Resolves to the stored attachment,
// or null when it was too large (nothing is kept then).
async function storeAttachment(noteId, rawName, fill) {
  const id = crypto.randomUUID();
  const name = safeName(rawName);
  const folder = path.join(dataDir, 'attachments', noteId);
  await makeDurableFolder(folder);
  // The file's name holds the id and as much of the name as fits into one file-system name.
  const fileName = `${id}-${cutToBytes(name, MAX_NAME_BYTES - id.length - 1) || 'attachment'}`;
  const file = path.join('attachments', noteId, fileName);
  const temporary = path.join(folder, `.${id}${UPLOAD_SUFFIX}`);
  const handle = await fs.promises.open(temporary, 'wx');
  let size;
  try {
    size = await fill(handle);
    if (size >= 0) await handle.sync();
  } catch (error) {
    await handle.close().catch(() => {});
    await fs.promises.rm(temporary, { force: true });
    throw error;
  }
  await handle.close();
  if (size < 0) {
    await fs.promises.rm(temporary, { force: true });
    return null;
  }
  await fs.promises.rename(temporary, path.join(dataDir, file));
  await fsyncPath(folder);
  const createdAt = new Date().toISOString();
  insertAttachment.run(id, noteId, name, size, file, createdAt);
  return { id, note_id: noteId, name, size, created_at: createdAt };
}

async function receiveAttachment(req, res, noteId, url) {
  const declared = req.headers['content-length'];
  if (declared !== undefined && Number(declared) > MAX_ATTACHMENT_BYTES) {
    refuseTooLarge(req, res);
    return;
  }
  const stored = await storeAttachment(noteId, url.searchParams.get('name'), (handle) => receiveBody(req, handle, MAX_ATTACHMENT_BYTES));
  if (stored) send(req, res, 201, stored);
  else refuseTooLarge(req, res);
}

// A file the user chose in the open dialog or dropped from the file manager reaches the page as
// a path only; its bytes are copied here, under its own name. Only regular files, read as they
// are at the time of the copy.
async function copyAttachment(req, res, noteId) {
  const input = await readJson(req);
  const source = input?.path;
  if (typeof source !== 'string' || !path.isAbsolute(source) || source.includes('\0')) {
    throw new HttpError(400, 'path must be an absolute file path');
  }
  let from;
  try {
    from = await fs.promises.open(source, fs.constants.O_RDONLY | fs.constants.O_NONBLOCK);
  } catch (error) {
    throw new HttpError(error.code === 'ENOENT' ? 404 : 403, error.code === 'ENOENT' ? 'no such file' : 'the file cannot be read');
  }
  try {
    const info = await from.stat();
    if (!info.isFile()) throw new HttpError(400, 'only files can be attached, not folders or devices');
    if (info.size > MAX_ATTACHMENT_BYTES) throw new HttpError(413, 'attachment too large');
    const stored = await storeAttachment(noteId, path.basename(source), async (handle) => {
      let size = 0;
      for await (const chunk of from.createReadStream({ autoClose: false })) {
        size += chunk.length;
        if (size > MAX_ATTACHMENT_BYTES) return -1;
        await handle.write(chunk);
      }
      return size;
    });
    if (!stored) throw new HttpError(413, 'attachment too large');
    send(req, res, 201, stored);
  } finally {
    await from.close().catch(() => {});
  }
}

// Uploads that a crash cut short leave their temporary files; they are removed at start.
function removeUnfinishedUploads() {
  const root = path.join(dataDir, 'attachments');
  const entries = (folder) => {
    try {
      return fs.readdirSync(folder, { withFileTypes: true });
    } catch {
      return [];
    }
  };
  for (const note of entries(root).filter((entry) => entry.isDirectory())) {
    for (const entry of entries(path.join(root, note.name))) {
      if (entry.isFile() && entry.name.startsWith('.') && entry.name.endsWith(UPLOAD_SUFFIX))
        fs.rmSync(path.join(root, note.name, entry.name), { force: true });
    }
  }
}
removeUnfinishedUploads();

async function handle(req, res) {
  const url = new URL(req.url, 'http://127.0.0.1');
  if (!fromTheShell(req)) {
    answerThenClose(req, res, 403, { error: 'forbidden' });
    return;
  }
  if (req.method === 'OPTIONS') {
    res.writeHead(204, corsFor(req));
    res.end();
    return;
  }
  // Open to every caller: it tells that a server of the application runs and which one (the id
  // that LAN discovery announces anyway), nothing of the user's.
  if (url.pathname === '/api/health' && req.method === 'GET') {
    send(req, res, 200, { status: 'ok', server_id: serverId });
    return;
  }
  // A media element's read of one attachment, allowed by a signed link instead of the key.
  if (await attachmentFiles.serveSigned(req, res, url, (r, status, body) => send(req, r, status, body))) return;
  // Everything else only for this launch's page; nothing of the request is read or stored.
  if (!carriesKey(req, launch.key)) {
    answerThenClose(req, res, 401, { error: 'unauthorized' });
    return;
  }
  const match = /^\/api\/notes\/([^/]+)\/attachments(\/copy)?$/.exec(url.pathname);
  if (match) {
    let noteId;
    try {
      noteId = decodeURIComponent(match[1]);
    } catch {
      noteId = '';
    }
    if (!NOTE_ID.test(noteId)) {
      send(req, res, 400, { error: 'invalid note id' });
      return;
    }
    if (match[2]) {
      if (req.method === 'POST') await copyAttachment(req, res, noteId);
      else send(req, res, 405, { error: 'method not allowed' });
      return;
    }
    if (req.method === 'GET') {
      const base = `http://${req.headers.host}`;
      send(req, res, 200, listAttachments.all(noteId).map((row) => attachmentFiles.described(row, base)));
      return;
    }
    if (req.method === 'POST') {
      await receiveAttachment(req, res, noteId, url);
      return;
    }
    send(req, res, 405, { error: 'method not allowed' });
    return;
  }
  const sendJson = (r, status, body) => send(req, r, status, body);
  if (await notes.route(req, res, url, sendJson)) return;
  if (await notebooks.route(req, res, url, sendJson)) return;
  if (attachmentFiles.route(req, res, url, sendJson)) return;
  send(req, res, 404, { error: 'not found' });
}

function respond(req, res) {
  handle(req, res).catch((error) => {
    if (!(error instanceof HttpError)) process.stderr.write(`request ${req.method} failed: ${error.stack || error}\n`);
    if (res.headersSent) return;
    const { status, message } = errorAnswer(error);
    answerThenClose(req, res, status, { error: message });
  });
}

const server = http.createServer(respond);
// A client that asks before sending a large body learns at once that it is too large.
server.on('checkContinue', (req, res) => {
  if (fromTheShell(req) && carriesKey(req, launch.key) && !(Number(req.headers['content-length']) > MAX_ATTACHMENT_BYTES))
    res.writeContinue();
  respond(req, res);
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
