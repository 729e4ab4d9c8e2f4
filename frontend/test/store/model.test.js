// How the page groups and names notes: the notebooks of a list and a note's shown title.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { DEFAULT_NOTEBOOK, MEETING_NOTEBOOK, notebooksOf, noteTitle } from '../../src/store/model.js';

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
