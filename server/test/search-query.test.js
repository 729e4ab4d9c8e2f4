'use strict';
// Terms, query text, match ranges and snippets of the search route, without a database.
const assert = require('node:assert/strict');
const { test } = require('node:test');
const { noteText } = require('../note-text');
const { MAX_QUERY_CHARS, MAX_TERMS, searchQuery, searchTerms, snippetOf, termFinder } = require('../search-query');

test('input becomes quoted phrases: operators are text, CJK characters are words, the last term a prefix', () => {
  const cases = [
    ['meeting notes', '"meeting" "notes" *'],
    ['  Meeting   meeting  ', '"Meeting" *'],
    ['say "hi" now', '"say" """hi""" "now" *'],
    ['NEAR(a b) OR -x *', '"NEAR(a" "b)" "OR" "-x" *'],
    ['title:abc ^start', '"title:abc" "^start" *'],
    ['会议 录音记录', '"会 议" "录 音 记 录" *'],
    ['预算abc', '"预 算 abc" *'],
    ['ab\u0000cdef\u0007g', '"ab" "cdef" "g" *'],
    ['" * - ( ) %', null],
    ['   ', null],
  ];
  for (const [input, match] of cases) assert.equal(searchQuery(searchTerms(input)), match, input);
});

test('huge input is cut to a bounded number of terms and characters', () => {
  assert.equal(searchTerms('x'.repeat(1_000_000))[0].length, MAX_QUERY_CHARS);
  assert.equal(searchTerms(Array.from({ length: 500 }, (_, i) => `word${i}`).join(' ')).length, MAX_TERMS);
  // Cut at a whole character, never inside a surrogate pair.
  const astral = searchTerms('𝒜'.repeat(MAX_QUERY_CHARS + 5))[0];
  assert.equal([...astral].length, MAX_QUERY_CHARS);
  assert.equal(astral.length, MAX_QUERY_CHARS * 2);
});

test('snippets are plain text around the first match with its ranges', () => {
  const finder = termFinder(searchTerms('needle 针'));
  const cases = [
    { text: 'a Needle here', snippet: 'a Needle here', marked: ['Needle'] },
    { text: `${'x'.repeat(100)} needle ${'y'.repeat(300)}`, lead: true, tail: true, marked: ['needle'] },
    { text: '找到针了 and needle', snippet: '找到针了 and needle', marked: ['针', 'needle'] },
    { text: 'no match at all', snippet: 'no match at all', marked: [] },
    { text: 'unneedled needles', snippet: 'unneedled needles', marked: ['needle'] },  // word starts only
    { text: 'line one\nneedle', snippet: 'line one needle', marked: ['needle'] },
  ];
  for (const { text, snippet, lead, tail, marked } of cases) {
    const found = snippetOf(text, finder);
    if (snippet !== undefined) assert.equal(found.snippet, snippet);
    if (lead) assert.ok(found.snippet.startsWith('…'), text);
    if (tail) assert.ok(found.snippet.endsWith('…'), text);
    assert.deepEqual(found.ranges.map(([a, b]) => found.snippet.slice(a, b)), marked, text);
  }
});

test('a snippet never splits a surrogate pair', () => {
  const text = `${'😀'.repeat(60)}needle${'😀'.repeat(200)}`;
  const { snippet, ranges } = snippetOf(text, termFinder(['needle']));
  assert.equal(snippet.slice(ranges[0][0], ranges[0][1]), 'needle');
  assert.equal(/[\ud800-\udbff](?![\udc00-\udfff])|(?<![\ud800-\udbff])[\udc00-\udfff]/.test(snippet), false);
});

test('the text of a body keeps blocks apart and leaves markup and scripts out', () => {
  const cases = [
    ['<p>one</p><p>two</p>', 'one\ntwo'],
    ['a &amp; b &lt;i&gt;', 'a & b <i>'],
    ['<b>bo</b>ld<br>next', 'bold\nnext'],
    ['<script>alert(1)</script><style>p{}</style>kept', 'kept'],
    ['<ul data-todo=""><li data-done="false">buy milk</li><li>call</li></ul>', 'buy milk\ncall'],
    ['<img src="data:image/png;base64,AAAA" alt="x">', ''],
    ['<p>unclosed <b>tags', 'unclosed tags'],
  ];
  for (const [html, text] of cases) assert.equal(noteText(html), text, html);
});

test('a snippet read from the beginning of a long body is the one the whole text gives', () => {
  const { snippetComplete } = require('../search-query');
  const paragraphs = (from, count) => Array.from({ length: count }, (_, i) => `<p>line ${from + i} of <b>plain</b> words</p>`).join('');
  const cases = [
    ['a match early', `${paragraphs(0, 5)}<p>the needle</p>${paragraphs(5, 3000)}`, true],
    ['a match late', `${paragraphs(0, 3000)}<p>the needle</p>`, false],
    ['no match', paragraphs(0, 3000), false],
  ];
  const finder = termFinder(['needle']);
  for (const [what, html, early] of cases) {
    const whole = noteText(html);
    const part = noteText(html, (text) => snippetComplete(text, finder));
    assert.deepEqual(snippetOf(part, finder), snippetOf(whole, finder), what);
    assert.equal(part.length < whole.length / 10, early, what);
  }
});
