'use strict';
// The one byte range a client asks for in its Range header, for a file of `size` bytes.
// Answers null to send the whole file (no header, a unit other than bytes, a range that cannot
// be read such as "bytes=5-2", or several ranges, which would need a multipart answer that media
// players never ask for), { start, end } (inclusive) for a 206, or 'unsatisfiable' for a 416
// (a range that starts past the end, "bytes=-0", any range of an empty file).
function byteRange(header, size) {
  if (typeof header !== 'string') return null;
  const match = /^\s*bytes\s*=\s*(\d*)\s*-\s*(\d*)\s*$/i.exec(header);
  if (!match) return null;
  const [, first, last] = match;
  if (first === '' && last === '') return null;
  if (first === '') {
    // The last `last` bytes.
    const length = Number(last);
    if (!Number.isSafeInteger(length)) return null;
    if (length === 0 || size === 0) return 'unsatisfiable';
    return { start: Math.max(0, size - length), end: size - 1 };
  }
  const start = Number(first);
  const end = last === '' ? Number.MAX_SAFE_INTEGER : Number(last);
  if (!Number.isSafeInteger(start) || !Number.isSafeInteger(end) || end < start) return null;
  if (start >= size) return 'unsatisfiable';
  return { start, end: Math.min(end, size - 1) };
}

module.exports = { byteRange };
