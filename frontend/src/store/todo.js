import { inertContent } from '../common/sanitize.js';

// A to-do list is a note whose text holds a checklist; its items are ticked in the text itself.
export const TODO_BODY = '<ul data-todo=""><li data-done="false"><br></li></ul>';
// The server tells it in its lists (`todo`); a note with its body tells it by the body.
export const isTodo = (note) => note.todo ?? /<ul[^>]*\bdata-todo\b/.test(note.body ?? '');

// The checklist items of a to-do note's text (for the task view).
export function todoItems(body) {
  return [...inertContent(body).querySelectorAll('ul[data-todo] > li')].map((li, index) => ({
    index, text: li.textContent.trim(), done: li.dataset.done === 'true',
  }));
}

export function setTodoDone(body, index, done) {
  const content = inertContent(body);
  const item = content.querySelectorAll('ul[data-todo] > li')[index];
  if (item) item.dataset.done = done ? 'true' : 'false';
  const holder = document.createElement('div');
  holder.append(content);
  return holder.innerHTML;
}
