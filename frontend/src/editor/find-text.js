// Where a text looked for occurs in a run of text nodes, ignoring case: each match as the node
// and offset where it starts and ends, so a match may run across nodes (a bold word in a line).
const escapeRegExp = (text) => text.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');

// texts: the nodes' texts in document order. Answers [{ start: [node, offset], end: [node, offset] }].
export function findInTexts(texts, query, limit = 1000) {
  if (!query) return [];
  let node = 0;
  let nodeStart = 0;
  // Matches come in order, so one walk over the nodes serves them all. A start lies in the node
  // that holds its character; an end in the node that holds the character before it.
  const locate = (offset, isEnd) => {
    while (node < texts.length - 1 && (isEnd ? offset > nodeStart + texts[node].length : offset >= nodeStart + texts[node].length)) {
      nodeStart += texts[node].length;
      node += 1;
    }
    return [node, offset - nodeStart];
  };
  const found = [];
  for (const match of texts.join('').matchAll(new RegExp(escapeRegExp(query), 'giu'))) {
    if (match[0].length === 0) break;
    found.push({ start: locate(match.index, false), end: locate(match.index + match[0].length, true) });
    if (found.length >= limit) break;
  }
  return found;
}
