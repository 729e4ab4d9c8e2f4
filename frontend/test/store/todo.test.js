// To-do notes: the checklist is read from the note's text and ticked in it, nothing else changes.
import assert from 'node:assert/strict';
import { before, test } from 'node:test';
import { JSDOM } from 'jsdom';
import { isTodo, setTodoDone, todoItems, TODO_BODY } from '../../src/store/todo.js';

before(() => {
  globalThis.document = new JSDOM('<!doctype html><body></body>').window.document;
});

const BODY = '<h1>Trip</h1><ul data-todo=""><li data-done="false">tickets</li><li data-done="true"> passport </li>' +
  '<li data-done="false">bag<ul><li>socks</li></ul></li></ul><ul><li>not a task</li></ul>';

test('which notes are to-do lists', () => {
  const cases = [
    [{ body: TODO_BODY }, true],
    [{ body: '<p>x</p><ul class="a" data-todo><li>y</li></ul>' }, true],
    [{ body: '<ul><li>plain list</li></ul>' }, false],
    [{ body: '' }, false],
    [{}, false],
    // The server's list carries no bodies: its word decides.
    [{ todo: true }, true],
    [{ todo: false, body: TODO_BODY }, false],
  ];
  for (const [note, expected] of cases) assert.equal(isTodo(note), expected, JSON.stringify(note));
});

test('the items of a checklist: only its own items, in order, with their state', () => {
  assert.deepEqual(todoItems(BODY), [
    { index: 0, text: 'tickets', done: false },
    { index: 1, text: 'passport', done: true },
    { index: 2, text: 'bagsocks', done: false },
  ]);
  assert.deepEqual(todoItems(null), []);
  assert.deepEqual(todoItems('<p>none</p>'), []);
});

test('ticking an item changes that item only and keeps the rest of the text', () => {
  const ticked = setTodoDone(BODY, 2, true);
  assert.deepEqual(todoItems(ticked).map((item) => item.done), [false, true, true]);
  assert.equal(ticked.replace('data-done="true">bag', 'data-done="false">bag'), BODY);
  assert.deepEqual(todoItems(setTodoDone(BODY, 1, false)).map((item) => item.done), [false, false, false]);
  // An item that is no longer there (the text changed meanwhile) leaves the text as it is.
  assert.equal(setTodoDone(BODY, 7, true), BODY);
});
