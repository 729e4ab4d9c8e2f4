// Find in the note: matches across the text nodes of the body, as node and offset.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { findInTexts } from '../../src/editor/find-text.js';

// Each match as the text it covers, read back from the nodes.
const covered = (texts, { start, end }) => {
  if (start[0] === end[0]) return texts[start[0]].slice(start[1], end[1]);
  return texts[start[0]].slice(start[1]) + texts.slice(start[0] + 1, end[0]).join('') + texts[end[0]].slice(0, end[1]);
};

test('matches ignore case, run across nodes and never start or end in the wrong node', () => {
  const cases = [
    { texts: ['Hello ', 'Wor', 'ld and world'], query: 'world', found: ['World', 'world'], starts: [[1, 0], [2, 7]] },
    { texts: ['ab', '', 'cd'], query: 'bc', found: ['bc'], starts: [[0, 1]] },
    { texts: ['ab', 'cd'], query: 'ab', found: ['ab'], ends: [[0, 2]] },
    { texts: ['ab', 'cd'], query: 'cd', found: ['cd'], starts: [[1, 0]] },
    { texts: ['会议记录', '会议'], query: '会议', found: ['会议', '会议'], starts: [[0, 0], [1, 0]] },
    { texts: ['a.b a*b (x)'], query: '(x)', found: ['(x)'] },
    { texts: ['a.b a*b'], query: '.', found: ['.'] },
    { texts: ['aaaa'], query: 'aa', found: ['aa', 'aa'] },
    { texts: ['ÉCLAIR éclair'], query: 'éclair', found: ['ÉCLAIR', 'éclair'] },
    { texts: ['nothing here'], query: 'absent', found: [] },
    { texts: ['text'], query: '', found: [] },
    { texts: [], query: 'x', found: [] },
  ];
  for (const { texts, query, found, starts, ends } of cases) {
    const matches = findInTexts(texts, query);
    assert.deepEqual(matches.map((m) => covered(texts, m)), found, `${query} in ${texts}`);
    if (starts) assert.deepEqual(matches.map((m) => m.start), starts, query);
    if (ends) assert.deepEqual(matches.map((m) => m.end), ends, query);
  }
  assert.equal(findInTexts(['a'.repeat(5000)], 'a', 100).length, 100);
});
