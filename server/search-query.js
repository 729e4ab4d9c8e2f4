'use strict';
// What the user typed into the search field, made into a query that cannot break the index's
// query language, and the places where it matches a text.
//
// The index holds words (SQLite's unicode61 tokenizer: case and accents folded). Chinese,
// Japanese and Korean text has no spaces between words, so each such character is indexed as a
// word of its own, and a term of them is looked for as a phrase of adjacent characters: "预算"
// finds "讨论了预算". Trigram tokens would also find text inside words, but they made the index
// seven times larger and its first build three times slower at 10,000 notes.
// The last term, still being typed, matches as a prefix.

// Input past these bounds is cut: a search field never needs more, and the query stays cheap.
const MAX_QUERY_CHARS = 200;
const MAX_TERMS = 8;

const CJK = /[\u2e80-\u2fdf\u3040-\u30ff\u3100-\u312f\u3130-\u318f\u31a0-\u31ff\u3400-\u4dbf\u4e00-\u9fff\uac00-\ud7af\uf900-\ufaff]/gu;
const WORD_CHAR = /[\p{L}\p{N}]/u;

// Text as the index sees it: each CJK character a word of its own.
const indexText = (text) => String(text ?? '').replace(CJK, ' $& ');

// The distinct terms of the input, split at white space and control characters, in the order
// typed; terms without a letter or digit (only punctuation) find nothing and are left out.
function searchTerms(input) {
  const text = [...String(input ?? '')].slice(0, MAX_QUERY_CHARS).join('');
  const terms = [];
  for (const term of text.split(/[\s\p{Cc}]+/u)) {
    if (!WORD_CHAR.test(term)) continue;
    if (!terms.some((known) => known.toLowerCase() === term.toLowerCase())) terms.push(term);
  }
  return terms.slice(0, MAX_TERMS);
}

// Every term is a quoted phrase of the query language ("" stands for a quote inside it), so
// operators a user types (AND, NEAR(, *, -, ^, column names) are only text to look for. Terms
// must all match; the last one as a prefix.
function searchQuery(terms) {
  if (terms.length === 0) return null;
  return terms.map((term, i) => {
    const phrase = `"${indexText(term).trim().replace(/\s+/g, ' ').replace(/"/g, '""')}"`;
    return i === terms.length - 1 ? `${phrase} *` : phrase;
  }).join(' ');
}

const escapeRegExp = (text) => text.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');

// A finder of the terms in a text, ignoring case; a term that starts with a letter or digit
// (not a CJK character) matches only at the start of a word, as the index does.
function termFinder(terms) {
  if (terms.length === 0) return null;
  const sorted = [...terms].sort((a, b) => b.length - a.length);
  return new RegExp(sorted.map((term) => {
    const wordStart = WORD_CHAR.test(term[0]) && !new RegExp(CJK.source, 'u').test(term[0]);
    return (wordStart ? '(?<![\\p{L}\\p{N}])' : '') + escapeRegExp(term);
  }).join('|'), 'giu');
}

// [start, end) of every match in `text`, in UTF-16 code units as the page's strings count them.
function matchRanges(text, finder) {
  if (!finder) return [];
  finder.lastIndex = 0;
  return [...text.matchAll(finder)].map((m) => [m.index, m.index + m[0].length]);
}

const SNIPPET_BEFORE = 40;
const SNIPPET_LENGTH = 160;
const ELLIPSIS = '…';

// Never cut between the two halves of a surrogate pair.
function atCharStart(text, index) {
  const code = text.charCodeAt(index);
  return code >= 0xdc00 && code <= 0xdfff ? index + 1 : index;
}

// True once `text` holds a match and the snippet's length after it: the rest cannot change the
// snippet.
function snippetComplete(text, finder) {
  const first = matchRanges(text, finder)[0];
  return first !== undefined && text.length >= first[0] + SNIPPET_LENGTH;
}

// A short piece of plain text around the first match, with the matches inside it.
function snippetOf(text, finder) {
  const flat = text.replace(/\n/g, ' ');
  const first = matchRanges(flat, finder)[0];
  const start = first ? atCharStart(flat, Math.max(0, first[0] - SNIPPET_BEFORE)) : 0;
  const end = atCharStart(flat, Math.min(flat.length, start + SNIPPET_LENGTH));
  const lead = start > 0 ? ELLIPSIS : '';
  const snippet = lead + flat.slice(start, end) + (end < flat.length ? ELLIPSIS : '');
  const ranges = matchRanges(flat.slice(start, end), finder).map(([a, b]) => [a + lead.length, b + lead.length]);
  return { snippet, ranges };
}

module.exports = {
  MAX_QUERY_CHARS, MAX_TERMS, indexText, matchRanges, searchQuery, searchTerms, snippetComplete, snippetOf, termFinder,
};
