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

function noteText(html) {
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
  parser.write(String(html ?? ''));
  parser.end();
  return parts.join('')
    .replace(/[^\S\n]+/g, ' ')
    .replace(/ *\n[\s]*/g, '\n')
    .trim();
}

module.exports = { noteText };
