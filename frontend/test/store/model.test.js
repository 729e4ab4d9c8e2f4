// How the page groups and names notes: the notebooks of a list and a note's shown title.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { DEFAULT_NOTEBOOK, MEETING_NOTEBOOK, notebookEntries, notebooksOf, noteTitle } from '../../src/store/model.js';

test('the notebooks of the notes: the default one first and always, the others once each by name', () => {
  const cases = [
    [[], [DEFAULT_NOTEBOOK]],
    [[{ notebook: 'Work' }], [DEFAULT_NOTEBOOK, 'Work']],
    // A note without a notebook (an older note, or null from the server) is in the default one.
    [[{}, { notebook: null }, { notebook: 'Zeta' }], [DEFAULT_NOTEBOOK, 'Zeta']],
    [[{ notebook: 'b' }, { notebook: MEETING_NOTEBOOK }, { notebook: 'a' }, { notebook: 'b' }, { notebook: '' }],
      [DEFAULT_NOTEBOOK, 'a', 'b', MEETING_NOTEBOOK]],
  ];
  for (const [notes, expected] of cases) assert.deepEqual(notebooksOf(notes), expected, JSON.stringify(notes));
});

test('a note without a title shows as untitled', () => {
  assert.equal(noteTitle({ title: 'Plan' }), 'Plan');
  for (const note of [{ title: '' }, {}, null, undefined]) assert.equal(noteTitle(note), 'Untitled', JSON.stringify(note));
});

test('the side bar\'s notebooks: kept ones even when empty, the notes\' own, each with its notes counted', () => {
  const notes = [{ notebook: 'Work' }, { notebook: 'Work' }, { notebook: MEETING_NOTEBOOK }, {}];
  const stored = [{ name: '', count: 9 }, { name: 'Empty', count: 0 }, { name: 'Work', count: 5 }];
  assert.deepEqual(notebookEntries(stored, notes), [
    { name: DEFAULT_NOTEBOOK, count: 1 }, { name: 'Empty', count: 0 }, { name: MEETING_NOTEBOOK, count: 1 }, { name: 'Work', count: 2 },
  ], 'counts follow the notes the page holds, not an older answer');
  assert.deepEqual(notebookEntries([], []), [{ name: DEFAULT_NOTEBOOK, count: 0 }]);
});
