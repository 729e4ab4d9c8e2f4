'use strict';
// The plain text of a stored note body (HTML), as the full-text index and the snippets see it:
// entities decoded, scripts and styles left out, blocks and line breaks kept apart so words of
// two paragraphs never run together.
const { Parser } = require('htmlparser2');

const BLOCKS = new Set([
  'address', 'article', 'aside', 'blockquote', 'br', 'dd', 'div', 'dl', 'dt', 'figcaption', 'figure',
  'footer', 'h1', 'h2', 'h3', 'h4', 'h5', 'h6', 'header', 'hr', 'li', 'main', 'nav', 'ol', 'p', 'pre',
  'section', 'table', 'td', 'th', 'tr', 'ul',
]);
const SKIPPED = new Set(['script', 'style', 'template']);

// The HTML goes to the parser in slices of this size, so a reader who needs only the beginning
// of the text (a snippet around an early match) stops early.
const SLICE = 4096;

const tidy = (parts) => parts.join('')
  .replace(/[^\S\n]+/g, ' ')
  .replace(/ *\n[\s]*/g, '\n')
  .trim();

// The text, or its beginning once enough(text so far) says it suffices.
function noteText(html, enough = null) {
  const parts = [];
  let skipping = 0;
  const parser = new Parser({
    onopentagname(name) {
      if (SKIPPED.has(name)) skipping += 1;
      else if (BLOCKS.has(name)) parts.push('\n');
    },
    onclosetag(name) {
      if (SKIPPED.has(name)) skipping = Math.max(0, skipping - 1);
      else if (BLOCKS.has(name)) parts.push('\n');
    },
    ontext(text) {
      if (skipping === 0) parts.push(text);
    },
  }, { decodeEntities: true, lowerCaseTags: true });
  const source = String(html ?? '');
  for (let at = 0; at < source.length; at += SLICE) {
    parser.write(source.slice(at, at + SLICE));
    if (enough && at + SLICE < source.length && enough(tidy(parts))) return tidy(parts);
  }
  parser.end();
  return tidy(parts);
}

module.exports = { noteText };
