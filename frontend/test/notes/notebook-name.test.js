// A typed notebook name, checked as the server will check it.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { checkNotebookName } from '../../src/notes/notebook-name.js';

test('a typed notebook name is trimmed and refused when empty, too long, kept or taken', () => {
  const notebooks = [{ name: '' }, { name: 'Work' }, { name: 'Café' }];
  const cases = [
    ['  Home ', null, { name: 'Home' }],
    ['Work', 'Work', { name: 'Work' }],
    ['Work', 'Home', { error: 'There is a notebook named "Work" already' }],
    ['Cafe\u0301', null, { error: 'There is a notebook named "Café" already' }],
    ['   ', null, { error: 'Type a name for the notebook' }],
    ['x'.repeat(101), null, { error: 'A notebook name holds at most 100 characters' }],
    ['😀'.repeat(100), null, { name: '😀'.repeat(100) }],
    ['meetings', null, { error: '"meetings" is kept for the meetings notebook' }],
  ];
  for (const [typed, current, wanted] of cases) assert.deepEqual(checkNotebookName(typed, notebooks, current), wanted, typed);
});
