'use strict';
// What the user typed into the search field, made into a query that cannot break the index's
// query language, and the places where it matches a text.
//
// The index cuts text into trigrams (every run of three characters), so a term matches anywhere
// inside a word: the last word, still being typed, matches as a prefix, and Chinese or Japanese
// text, which has no spaces between words, is found without a word list. A term of one or two
// characters has no trigram; it is looked for with LIKE instead.

// Input past these bounds is cut: a search field never needs more, and the query stays cheap.
const MAX_QUERY_CHARS = 200;
const MAX_TERMS = 8;
const TRIGRAM = 3;

const chars = (text) => [...text].length;

// The distinct terms of the input, split at white space and control characters (the query
// language reads a NUL as the end of the text), in the order typed.
function searchTerms(input) {
  const text = [...String(input ?? '')].slice(0, MAX_QUERY_CHARS).join('');
  const terms = [];
  for (const term of text.split(/[\s\p{Cc}]+/u)) {
    if (term !== '' && !terms.some((known) => known.toLowerCase() === term.toLowerCase())) terms.push(term);
  }
  return terms.slice(0, MAX_TERMS);
}

// Every term is a quoted string of the query language ("" stands for a quote inside it), so
// operators a user types (AND, NEAR(, *, -, ^, column names) are only text to look for.
const quoted = (term) => `"${term.replace(/"/g, '""')}"`;
const likePattern = (term) => `%${term.replace(/[\\%_]/g, (c) => `\\${c}`)}%`;

// { match: FTS5 expression or null, likes: LIKE patterns of the short terms }.
function searchQuery(terms) {
  const long = terms.filter((term) => chars(term) >= TRIGRAM);
  const short = terms.filter((term) => chars(term) < TRIGRAM);
  return { match: long.length > 0 ? long.map(quoted).join(' ') : null, likes: short.map(likePattern) };
}

const escapeRegExp = (text) => text.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');

// A finder of the terms in a text, ignoring case; longer terms win where two start together.
function termFinder(terms) {
  if (terms.length === 0) return null;
  const sorted = [...terms].sort((a, b) => b.length - a.length);
  return new RegExp(sorted.map(escapeRegExp).join('|'), 'giu');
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

module.exports = { MAX_QUERY_CHARS, MAX_TERMS, matchRanges, searchQuery, searchTerms, snippetOf, termFinder };
