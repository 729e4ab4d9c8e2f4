// A text cut into the pieces a search marks: [start, end) ranges from the server, in UTF-16 code
// units. Ranges out of bounds, reversed or overlapping one before are dropped, so a bad answer
// never shows wrong text; the pieces always join to the text itself.
export function markedPieces(text, ranges) {
  const pieces = [];
  let at = 0;
  for (const range of Array.isArray(ranges) ? ranges : []) {
    const [start, end] = Array.isArray(range) ? range : [];
    if (!Number.isInteger(start) || !Number.isInteger(end) || start < at || end <= start || end > text.length) continue;
    if (start > at) pieces.push({ text: text.slice(at, start), marked: false });
    pieces.push({ text: text.slice(start, end), marked: true });
    at = end;
  }
  if (at < text.length) pieces.push({ text: text.slice(at), marked: false });
  return pieces;
}

// The pieces as DOM nodes: text nodes, and <mark> elements holding text nodes; never HTML.
export function markedNodes(text, ranges, doc = globalThis.document) {
  return markedPieces(text, ranges).map(({ text: piece, marked }) => {
    if (!marked) return doc.createTextNode(piece);
    const mark = doc.createElement('mark');
    mark.append(doc.createTextNode(piece));
    return mark;
  });
}
