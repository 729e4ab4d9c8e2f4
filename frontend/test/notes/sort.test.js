// The note list's orders, placing one changed note, and the remembered choice.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { noteComparer, placeNote, savedSortOrder, saveSortOrder, sortNotes } from '../../src/notes/sort.js';
import { memoryStorage } from '../../test-support/memory-storage.js';

const note = (id, title, created, updated) => ({ id, title, created_at: `2026-01-0${created}T00:00:00.000Z`, updated_at: `2026-02-0${updated}T00:00:00.000Z` });
const notes = [
  note('b', 'banana', 1, 5), note('B', 'Banana', 2, 4), note('a', 'apple', 3, 3), note('n10', 'Note 10', 4, 2),
  note('n9', 'Note 9', 5, 1), note('none', '', 6, 9), note('space', '   ', 7, 8), note('e', 'Éclair', 8, 7),
];
const ids = (list) => list.map((n) => n.id);

test('orders: last edited, created, and titles as people read them', () => {
  const cases = [
    ['updated', 'en-US', ['none', 'space', 'e', 'b', 'B', 'a', 'n10', 'n9']],
    ['created', 'en-US', ['e', 'space', 'none', 'n9', 'n10', 'a', 'B', 'b']],
    // Case and accents aside (ties by latest change), numbers by value, untitled last.
    ['title', 'en-US', ['a', 'b', 'B', 'e', 'n9', 'n10', 'none', 'space']],
    ['nonsense', 'en-US', ['none', 'space', 'e', 'b', 'B', 'a', 'n10', 'n9']],
  ];
  for (const [order, lang, expected] of cases) assert.deepEqual(ids(sortNotes(notes, noteComparer(order, lang))), expected, order);
});

test('Chinese titles sort by pinyin, before Latin ones in Chinese', () => {
  const cjk = [note('z', '中文', 1, 1), note('a', '阿姨', 1, 2), note('b', '北京', 1, 3), note('l', 'zebra', 1, 4)];
  assert.deepEqual(ids(sortNotes(cjk, noteComparer('title', 'zh-CN'))), ['a', 'b', 'z', 'l']);
});

test('a changed note moves to its place; the rest keep theirs', () => {
  const compare = noteComparer('title', 'en-US');
  const cases = [
    { change: { ...notes[2], title: 'zucchini' }, at: 5 },   // apple -> after Note 10, before untitled
    { change: { ...notes[4], title: 'aardvark' }, at: 0 },
    { change: { ...notes[0], title: '' }, at: 7 },            // now untitled: among the untitled, latest first
    { change: note('new', 'cherry', 9, 9), at: 3 },           // not listed before
  ];
  for (const { change, at } of cases) {
    const sorted = sortNotes(notes, compare);
    assert.equal(placeNote(sorted, change, compare), at, change.title);
    assert.deepEqual(ids(sorted), ids(sortNotes([...notes.filter((n) => n.id !== change.id), change], compare)), change.title);
  }
  const byChange = sortNotes(notes, noteComparer('updated'));
  assert.equal(placeNote(byChange, { ...notes[4], updated_at: '2026-03-01T00:00:00.000Z' }, noteComparer('updated')), 0);
});

test('the chosen order is remembered; anything else falls back to last edited', () => {
  const storage = memoryStorage();
  assert.equal(savedSortOrder(storage), 'updated');
  saveSortOrder('title', storage);
  assert.equal(savedSortOrder(storage), 'title');
  saveSortOrder('bogus', storage);
  assert.equal(savedSortOrder(storage), 'title');
  storage.setItem('quorix.notes.sort', '<script>');
  assert.equal(savedSortOrder(storage), 'updated');
  assert.equal(savedSortOrder(undefined), 'updated');
});
