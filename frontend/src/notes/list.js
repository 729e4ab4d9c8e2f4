// The notes of the chosen notebook in the chosen order, to-do lists marked; or the results of a
// search, their matches marked. Items are kept by note id: a change to one note updates and moves
// its own item, so a list of thousands of notes is not built again while the user types.
import { el } from '../common/dom.js';
import { t } from '../i18n/i18n.js';
import { notebookName, noteTitle } from '../store/model.js';
import { isTodo } from '../store/todo.js';
import { markedNodes } from './marks.js';

const metaText = (note) => `${notebookName(note.notebook)} · ${new Date(note.updated_at).toLocaleString()}`;
const itemKey = (note) => `${note.title}\u0000${note.notebook}\u0000${note.updated_at}\u0000${isTodo(note)}`;

// onOpen(id) follows a click on a note.
export function noteList(onOpen) {
  const status = el('p', { class: 'notes-status', 'data-role': 'notes-status' });
  const element = el('ul', { class: 'notes-list', 'data-role': 'notes' });
  let items = new Map();  // id -> { item, key } of the notes shown (not of search results)
  let selectedId = null;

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

  return {
    status, element,
    // The notes in their order; items of notes that did not change are kept.
    render(notes, selected) {
      selectedId = selected;
      status.textContent = notes.length === 0 ? t('notes.empty') : '';
      const next = new Map();
      const ordered = notes.map((note) => {
        const key = itemKey(note);
        const known = items.get(note.id);
        const item = known && known.key === key ? known.item : plainItem(note);
        item.classList.toggle('selected', note.id === selected);
        next.set(note.id, { item, key });
        return item;
      });
      if (items.size === 0) element.replaceChildren();
      items = next;
      arrange(ordered);
    },
    // One note changed: its item anew, at `index` among the notes shown.
    update(note, index) {
      const item = plainItem(note);
      items.get(note.id)?.item.remove();
      items.set(note.id, { item, key: itemKey(note) });
      element.insertBefore(item, element.children[index] ?? null);
    },
    // Search results in the server's order: titles and snippets with their matches marked.
    showResults(results) {
      items = new Map();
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
