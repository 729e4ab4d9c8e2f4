// The note list: items kept by note id across renders, one changed note moved alone, and search
// results whose server text reaches the page only as text nodes and <mark> elements.
import assert from 'node:assert/strict';
import { before, test } from 'node:test';
import { JSDOM } from 'jsdom';

let noteList;
let LIST_PAGE;
before(async () => {
  const { window } = new JSDOM('<!doctype html><body></body>');
  globalThis.document = window.document;
  ({ noteList, LIST_PAGE } = await import('../../src/notes/list.js'));
});

const note = (id, title, updated = '2026-01-01T00:00:00.000Z') => ({ id, title, notebook: '', updated_at: updated, created_at: updated });
const shown = (list) => [...list.element.children].map((li) => li.dataset.note);

test('renders keep the items of unchanged notes; an update moves only its note', () => {
  const list = noteList(() => {});
  const notes = [note('a', 'A'), note('b', 'B'), note('c', 'C')];
  list.render(notes, 'b');
  const [itemA, itemB, itemC] = list.element.children;
  assert.equal(itemB.className, 'selected');

  list.render([notes[2], notes[0], { ...notes[1], title: 'B2' }], 'b');
  assert.deepEqual(shown(list), ['c', 'a', 'b']);
  assert.equal(list.element.children[0], itemC);
  assert.equal(list.element.children[1], itemA);
  assert.notEqual(list.element.children[2], itemB, 'a changed title makes a new item');
  assert.equal(list.element.children[2].querySelector('.note-item-title').textContent, 'B2');

  // The caller moved note a to the front of the list it rendered.
  const order = [notes[2], notes[0], notes[1]];
  list.render(order, 'b');
  order.splice(1, 1);
  order.unshift({ ...notes[0], title: 'A2' });
  list.update(order[0]);
  assert.deepEqual(shown(list), ['a', 'c', 'b']);
  assert.equal(list.element.children[0].querySelector('.note-item-title').textContent, 'A2');
  list.render([notes[1]], null);
  assert.deepEqual(shown(list), ['b']);
});

test('a long list builds its first items, and more each time its end is reached', () => {
  const list = noteList(() => {});
  const many = Array.from({ length: LIST_PAGE * 2 + 50 }, (_, i) => note(`n${i}`, `Note ${i}`));
  list.render(many, null);
  const counts = () => [list.element.querySelectorAll('li[data-note]').length, !!list.element.querySelector('[data-role=notes-more]')];
  assert.deepEqual(counts(), [LIST_PAGE, true]);
  list.element.querySelector('[data-role=notes-more] button').click();
  assert.deepEqual(counts(), [LIST_PAGE * 2, true]);
  list.element.querySelector('[data-role=notes-more] button').click();
  assert.deepEqual(counts(), [LIST_PAGE * 2 + 50, false]);
  assert.equal(list.element.lastElementChild.dataset.note, `n${LIST_PAGE * 2 + 49}`);
  // A note moved from far down to the front appears; the others keep their order.
  many.unshift(many.pop());
  list.update(many[0]);
  assert.equal(list.element.firstElementChild.dataset.note, `n${LIST_PAGE * 2 + 49}`);
  assert.equal(list.element.querySelectorAll('li[data-note]').length, LIST_PAGE * 2 + 50);
});

test('search results: hostile titles and snippets stay text, ranges become marks', () => {
  const list = noteList(() => {});
  list.showResults([
    { ...note('x', '<img src=x onerror=alert(1)> plan'), title_ranges: [[29, 33]], snippet: '<b>plan</b>ning', snippet_ranges: [[3, 7], [99, 120]] },
    { ...note('y', ''), title_ranges: [[0, 4]], snippet: '', snippet_ranges: [] },
  ]);
  const [x, y] = list.element.children;
  assert.equal(list.element.querySelectorAll('img, b').length, 0);
  assert.equal(x.querySelector('.note-item-title').textContent, '<img src=x onerror=alert(1)> plan');
  assert.deepEqual([...x.querySelectorAll('mark')].map((m) => m.textContent), ['plan', 'plan']);
  assert.equal(x.querySelector('[data-role=snippet]').textContent, '<b>plan</b>ning');
  assert.equal(y.querySelector('.note-item-title').textContent.length > 0, true, 'an untitled note gets a name');
  list.showResults([]);
  assert.equal(list.element.children.length, 0);
  assert.notEqual(list.status.textContent, '');
});
