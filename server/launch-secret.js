'use strict';
// Who may use the server: only the page of the launch that started it. The shell makes a secret
// for every launch (QUORIX_LAUNCH_SECRET, 64 hexadecimal digits) and hands it to this server and
// to its page, nowhere else. Its first half is the key the page sends with every request; its
// second half is the proof that this server sends back, so the page knows it talks to this
// launch's server: a program that takes the port sees the key, but never the proof.
const crypto = require('node:crypto');

const KEY_HEADER = 'x-quorix-key';
const PROOF_HEADER = 'X-Quorix-Proof';

// {key, proof}, or null when the text is not a secret.
function readLaunchSecret(text) {
  if (typeof text !== 'string' || !/^[0-9a-f]{64}$/.test(text)) return null;
  return { key: text.slice(0, 32), proof: text.slice(32) };
}

// The request carries the key (compared in constant time).
function carriesKey(req, key) {
  const given = Buffer.from(String(req.headers[KEY_HEADER] ?? ''));
  const wanted = Buffer.from(key);
  return given.length === wanted.length && crypto.timingSafeEqual(given, wanted);
}

module.exports = { KEY_HEADER, PROOF_HEADER, readLaunchSecret, carriesKey };
