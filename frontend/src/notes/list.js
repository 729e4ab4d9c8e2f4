// The notes of the chosen notebook, newest first as the server lists them; to-do lists marked.
import { el } from '../common/dom.js';
import { t } from '../i18n/i18n.js';
import { notebookName, noteTitle } from '../store/model.js';
import { isTodo } from '../store/todo.js';

// onOpen(id) follows a click on a note.
export function noteList(onOpen) {
  const status = el('p', { class: 'notes-status', 'data-role': 'notes-status' });
  const element = el('ul', { class: 'notes-list', 'data-role': 'notes' });
  return {
    status, element,
    render(notes, selected) {
      status.textContent = notes.length === 0 ? t('notes.empty') : '';
      element.replaceChildren(...notes.map((note) => el('li', { 'data-note': note.id, class: note.id === selected ? 'selected' : '' }, [
        el('button', { type: 'button', onclick: () => onOpen(note.id) }, [
          el('span', { class: 'note-item-title', text: (isTodo(note) ? '☑ ' : '') + noteTitle(note) }),
          el('span', { class: 'note-item-meta', text: `${notebookName(note.notebook)} · ${new Date(note.updated_at).toLocaleString()}` }),
        ]),
      ])));
    },
    // Marks the note being opened before the list is read again.
    select(id) {
      for (const item of element.children) item.classList.toggle('selected', item.dataset.note === id);
    },
  };
}
