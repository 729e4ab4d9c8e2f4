// Where the user was in the notes view, kept for the next start.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { LAST_NOTE_KEY, LAST_NOTEBOOK_KEY, lastPlace, noteToReopen } from '../../src/notes/last-place.js';
import { memoryStorage } from '../../test-support/memory-storage.js';

test('the open note and the notebook are kept across starts; a refused storage keeps nothing and does not throw', () => {
  const storage = { ...memoryStorage(), removeItem(key) { this.map.delete(key); } };
  lastPlace(storage).keepNote('n_7');
  lastPlace(storage).keepNotebook('work');
  const next = lastPlace(storage);
  assert.equal(next.note(), 'n_7');
  assert.equal(next.notebook(), 'work');
  next.keepNote(null);
  assert.equal(storage.map.has(LAST_NOTE_KEY), false, 'a note that is gone is forgotten');
  assert.equal(storage.map.get(LAST_NOTEBOOK_KEY), 'work');

  const refusing = { getItem() { throw new Error('denied'); }, setItem() { throw new Error('quota'); }, removeItem() { throw new Error('denied'); } };
  const place = lastPlace(refusing);
  assert.doesNotThrow(() => { place.keepNote('n_1'); place.keepNote(null); place.keepNotebook('x'); });
  assert.equal(place.note(), null);
  assert.equal(lastPlace(undefined).notebook(), null, 'no storage at all');
});

test('the remembered note is opened only while it is among the notes', () => {
  const notes = [{ id: 'n_1' }, { id: 'n_2' }];
  const cases = [['n_2', notes, 'n_2'], ['n_9', notes, null], [null, notes, null], ['n_1', [], null]];
  for (const [remembered, list, want] of cases) assert.equal(noteToReopen(remembered, list), want, String(remembered));
});
