// Search matches cut into marked and plain pieces, whatever ranges the server sends.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { markedPieces } from '../../src/notes/marks.js';

const show = (pieces) => pieces.map(({ text, marked }) => (marked ? `[${text}]` : text)).join('');

test('ranges mark their text; bad ranges are dropped and the text stays whole', () => {
  const text = 'Budget 会议 <b>&amp;';
  const cases = [
    [[[0, 6]], '[Budget] 会议 <b>&amp;'],
    [[[0, 6], [7, 9]], '[Budget] [会议] <b>&amp;'],
    [[[10, 13]], 'Budget 会议 [<b>]&amp;'],
    [[], 'Budget 会议 <b>&amp;'],
    [[[5, 3], [-1, 2], [0, 999], [2.5, 4], ['0', '2'], null, 'x', [3]], 'Budget 会议 <b>&amp;'],
    [[[0, 4], [2, 6]], '[Budg]et 会议 <b>&amp;'],   // overlapping the one before
    [[[7, 9], [0, 2]], 'Budget [会议] <b>&amp;'],   // out of order
    [[[0, 18]], '[Budget 会议 <b>&amp;]'],
    [[[0, 19]], 'Budget 会议 <b>&amp;'],
    [{ length: 1, 0: [0, 1] }, 'Budget 会议 <b>&amp;'],
  ];
  for (const [ranges, expected] of cases) {
    const pieces = markedPieces(text, ranges);
    assert.equal(show(pieces), expected, JSON.stringify(ranges));
    assert.equal(pieces.map((p) => p.text).join(''), text);
  }
  assert.deepEqual(markedPieces('', [[0, 1]]), []);
});
