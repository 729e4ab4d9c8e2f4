// The notes of the chosen notebook in the chosen order, to-do lists marked; or the results of a
// search, their matches marked. Items are kept by note id and only the first ones are built (more
// as the list is scrolled to its end), so a list of thousands of notes shows at once and is not
// built again while the user types.
import { el } from '../common/dom.js';
import { t } from '../i18n/i18n.js';
import { notebookName, noteTitle } from '../store/model.js';
import { isTodo } from '../store/todo.js';
import { markedNodes } from './marks.js';

// Items built at first, and added each time the end of the list comes into view.
export const LIST_PAGE = 200;

const metaText = (note) => `${notebookName(note.notebook)} · ${new Date(note.updated_at).toLocaleString()}`;
const itemKey = (note) => `${note.title}\u0000${note.notebook}\u0000${note.updated_at}\u0000${isTodo(note)}`;

// onOpen(id) follows a click on a note.
export function noteList(onOpen) {
  const status = el('p', { class: 'notes-status', 'data-role': 'notes-status' });
  const element = el('ul', { class: 'notes-list', 'data-role': 'notes' });
  let items = new Map();  // id -> { item, key } of the notes shown (not of search results)
  let selectedId = null;
  let current = [];  // every note of the list, in order; the first `built` have items
  let built = LIST_PAGE;
  const more = el('li', { class: 'notes-more', 'data-role': 'notes-more' }, [
    el('button', { type: 'button', class: 'link', text: t('notes.more'), onclick: () => showMore() }),
  ]);
  const watcher = globalThis.IntersectionObserver
    ? new IntersectionObserver((entries) => { if (entries.some((entry) => entry.isIntersecting)) showMore(); })
    : null;
  watcher?.observe(more);

  const noteItem = (note, title, extra = []) => el('li', { 'data-note': note.id, class: note.id === selectedId ? 'selected' : '' }, [
    el('button', { type: 'button', onclick: () => onOpen(note.id) }, [
      el('span', { class: 'note-item-title' }, title), ...extra,
      el('span', { class: 'note-item-meta', text: metaText(note) }),
    ]),
  ]);
  const plainItem = (note) => noteItem(note, [(isTodo(note) ? '☑ ' : '') + noteTitle(note)]);

  // Puts the items in the given order, moving only those out of place.
  function arrange(ordered) {
    let cursor = element.firstChild;
    for (const item of ordered) {
      if (item === cursor) cursor = cursor.nextSibling;
      else element.insertBefore(item, cursor);
    }
    while (cursor) {
      const next = cursor.nextSibling;
      cursor.remove();
      cursor = next;
    }
  }

  function draw() {
    const next = new Map();
    const ordered = current.slice(0, built).map((note) => {
      const key = itemKey(note);
      const known = items.get(note.id);
      const item = known && known.key === key ? known.item : plainItem(note);
      item.classList.toggle('selected', note.id === selectedId);
      next.set(note.id, { item, key });
      return item;
    });
    if (items.size === 0) element.replaceChildren();
    items = next;
    arrange(current.length > built ? [...ordered, more] : ordered);
  }

  function showMore() {
    if (current.length <= built) return;
    built += LIST_PAGE;
    draw();
  }

  return {
    status, element,
    // The notes in their order; items of notes that did not change are kept.
    render(notes, selected) {
      selectedId = selected;
      current = notes;
      status.textContent = notes.length === 0 ? t('notes.empty') : '';
      draw();
    },
    // One note of the list changed (the list given to render already holds it in its place).
    update(note) {
      items.delete(note.id);
      draw();
    },
    // Search results in the server's order: titles and snippets with their matches marked.
    showResults(results) {
      items = new Map();
      current = [];
      status.textContent = results.length === 0 ? t('notes.searchNone') : '';
      element.replaceChildren(...results.map((result) => {
        const title = result.title?.trim() ? markedNodes(result.title, result.title_ranges) : [noteTitle(result)];
        const snippet = el('span', { class: 'note-item-snippet', 'data-role': 'snippet' }, markedNodes(result.snippet ?? '', result.snippet_ranges));
        return noteItem(result, title, [snippet]);
      }));
    },
    // Marks the note being opened before the list is read again.
    select(id) {
      selectedId = id;
      for (const item of element.children) item.classList.toggle('selected', item.dataset.note === id);
    },
  };
}
