'use strict';
// Reading attachments back: every attachment of the notes with where its file lies, and the file
// itself with byte ranges, so an <audio> element can seek in a recording.
//   GET  /api/attachments                  every attachment of the notes not in the trash, newest
//                                          first: { id, note_id, note_title, name, size,
//                                          created_at, path, url }
//   GET  /api/attachments/{id}             the same for one attachment
//   GET  /api/attachments/{id}/content?expires=…&signature=…
//                                          the file's bytes; Range of one byte range gives 206
//                                          with Content-Range, a range past the end 416
//
// `path` is the file on disk (for opening it with the desktop's program); `url` is a read link
// for that one file. A media element cannot send the launch key in a header, so the content route
// takes a signature instead: an HMAC of the launch secret over the attachment's id and the link's
// end of life. It grants reading that one file until then and nothing else; the key itself never
// appears in a link. The Origin and Host checks still apply to it.
const crypto = require('node:crypto');
const fs = require('node:fs');
const path = require('node:path');
const { byteRange } = require('./byte-range');

const ATTACHMENT_ID = /^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$/;
// Long enough to listen to a long meeting; a view asks for new links whenever it is shown.
const LINK_LIFETIME_MS = 6 * 60 * 60 * 1000;

const CONTENT_TYPES = {
  '.m4a': 'audio/mp4', '.mp4': 'video/mp4', '.webm': 'audio/webm', '.weba': 'audio/webm', '.mp3': 'audio/mpeg',
  '.ogg': 'audio/ogg', '.oga': 'audio/ogg', '.opus': 'audio/ogg', '.wav': 'audio/wav', '.flac': 'audio/flac',
  '.aac': 'audio/aac', '.png': 'image/png', '.jpg': 'image/jpeg', '.jpeg': 'image/jpeg', '.gif': 'image/gif',
  '.webp': 'image/webp', '.pdf': 'application/pdf', '.txt': 'text/plain; charset=utf-8',
};
// Types a browser would show or play; anything else is offered as a download.
const SHOWN = /^(audio|video|image)\/|^text\/plain|^application\/pdf/;

const contentTypeOf = (name) => CONTENT_TYPES[path.extname(name).toLowerCase()] ?? 'application/octet-stream';

function createAttachmentFiles(db, dataDir, secret) {
  const signingKey = crypto.createHmac('sha256', secret).update('attachment-read').digest();
  const sign = (id, expires) => crypto.createHmac('sha256', signingKey).update(`${id}\n${expires}`).digest('hex');
  const root = path.resolve(dataDir, 'attachments');

  const ROW = `SELECT a.id, a.note_id, n.title AS note_title, a.name, a.size, a.created_at, a.file
               FROM attachments a JOIN notes n ON n.id = a.note_id`;
  const listAll = db.prepare(`${ROW} WHERE n.trashed_at IS NULL ORDER BY a.created_at DESC, a.rowid DESC`);
  const getOne = db.prepare(`${ROW} WHERE a.id = ?`);
  const fileOf = db.prepare('SELECT name, file FROM attachments WHERE id = ?');

  // The stored file of an attachment, never outside the attachments folder whatever the row says.
  function fileOnDisk(relative) {
    const file = path.resolve(dataDir, relative);
    return file.startsWith(root + path.sep) ? file : null;
  }

  function described(row, base) {
    const expires = Date.now() + LINK_LIFETIME_MS;
    const { file, ...item } = row;
    const query = `expires=${expires}&signature=${sign(row.id, expires)}`;
    return { ...item, path: fileOnDisk(file), url: `${base}/api/attachments/${row.id}/content?${query}` };
  }

  // The signature is right for this id and the link still lives.
  function signedFor(id, url) {
    const expires = url.searchParams.get('expires') ?? '';
    const signature = url.searchParams.get('signature') ?? '';
    if (!/^\d{1,15}$/.test(expires) || Number(expires) < Date.now() || !/^[0-9a-f]{64}$/.test(signature)) return false;
    return crypto.timingSafeEqual(Buffer.from(signature, 'hex'), Buffer.from(sign(id, expires), 'hex'));
  }

  const contentPath = (url) => /^\/api\/attachments\/([^/]+)\/content$/.exec(url.pathname)?.[1];

  // A content request: answered here without the launch key, when its link is signed. Answers
  // false for any other request.
  async function serveSigned(req, res, url, sendJson) {
    const id = contentPath(url);
    if (id === undefined) return false;
    if (!ATTACHMENT_ID.test(id) || !signedFor(id, url)) {
      sendJson(res, 403, { error: 'this link is not valid (or no longer)' });
      return true;
    }
    if (req.method !== 'GET' && req.method !== 'HEAD') {
      sendJson(res, 405, { error: 'method not allowed' });
      return true;
    }
    const row = fileOf.get(id);
    const file = row && fileOnDisk(row.file);
    let handle;
    try {
      handle = file && (await fs.promises.open(file, fs.constants.O_RDONLY | fs.constants.O_NOFOLLOW));
    } catch {
      handle = null;
    }
    if (!handle) {
      sendJson(res, 404, { error: 'attachment not found' });
      return true;
    }
    const { size } = await handle.stat();
    const range = byteRange(req.headers.range, size);
    const type = contentTypeOf(row.name);
    const headers = {
      'Content-Type': type, 'Accept-Ranges': 'bytes', 'Cache-Control': 'private, no-store',
      'X-Content-Type-Options': 'nosniff', 'Content-Security-Policy': "default-src 'none'; sandbox",
      'Content-Disposition': `${SHOWN.test(type) ? 'inline' : 'attachment'}; filename*=UTF-8''${encodeURIComponent(row.name)}`,
    };
    if (range === 'unsatisfiable') {
      await handle.close();
      res.writeHead(416, { ...headers, 'Content-Range': `bytes */${size}`, 'Content-Length': 0 });
      res.end();
      return true;
    }
    const { start, end } = range ?? { start: 0, end: size - 1 };
    res.writeHead(range ? 206 : 200, {
      ...headers, 'Content-Length': end - start + 1, ...(range ? { 'Content-Range': `bytes ${start}-${end}/${size}` } : {}),
    });
    if (req.method === 'HEAD' || size === 0) {
      await handle.close();
      res.end();
      return true;
    }
    const stream = handle.createReadStream({ start, end });
    stream.on('error', () => res.destroy());
    stream.pipe(res);
    return true;
  }

  // The routes that carry the launch key.
  function route(req, res, url, sendJson) {
    const match = /^\/api\/attachments(?:\/([^/]+))?$/.exec(url.pathname);
    if (!match) return false;
    if (req.method !== 'GET') {
      sendJson(res, 405, { error: 'method not allowed' });
      return true;
    }
    const base = `http://${req.headers.host}`;
    if (match[1] === undefined) {
      sendJson(res, 200, listAll.all().map((row) => described(row, base)));
      return true;
    }
    const row = ATTACHMENT_ID.test(match[1]) ? getOne.get(match[1]) : undefined;
    if (row) sendJson(res, 200, described(row, base));
    else sendJson(res, 404, { error: 'attachment not found' });
    return true;
  }

  return { serveSigned, route, described };
}

module.exports = { createAttachmentFiles, contentTypeOf, LINK_LIFETIME_MS };
