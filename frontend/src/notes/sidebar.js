// The notes view's side bar: new note, to-do list and meeting note; the notebooks; the notes of
// the chosen notebook, newest first as the server lists them.
import { el } from '../common/dom.js';
import { t } from '../i18n/i18n.js';
import { notebookName, notebooksOf } from '../store/model.js';
import { isTodo } from '../store/todo.js';

const ALL = '\u0000all';

// state: { notes, selected } of the notes view; actions: { newNote, newTodo, newMeeting, open(id) }.
export function notesSidebar(state, actions) {
  let notebook = ALL;
  const status = el('p', { class: 'notes-status', 'data-role': 'notes-status' });
  const notebookList = el('ul', { class: 'notebooks', 'data-role': 'notebooks' });
  const list = el('ul', { class: 'notes-list', 'data-role': 'notes' });
  const element = el('aside', { class: 'sidebar', 'data-role': 'sidebar' }, [
    el('div', { class: 'actions' }, [
      el('button', { type: 'button', 'data-action': 'new-note', text: t('notes.new'), onclick: () => actions.newNote() }),
      el('button', { type: 'button', 'data-action': 'new-todo', text: t('notes.newTodo'), onclick: () => actions.newTodo() }),
      el('button', { type: 'button', 'data-action': 'new-meeting', text: t('notes.newMeeting'), onclick: () => actions.newMeeting() }),
    ]),
    el('h3', { text: t('notes.notebooks') }), notebookList,
    el('h3', { text: t('notes.heading') }), status, list,
  ]);

  function renderNotebooks() {
    const item = (value, label) => el('li', { class: notebook === value ? 'selected' : '' }, [
      el('button', { type: 'button', 'data-notebook': value === ALL ? '*' : value, text: label, onclick: () => { notebook = value; render(); } }),
    ]);
    notebookList.replaceChildren(item(ALL, t('notes.all')), ...notebooksOf(state.notes).map((name) => item(name, notebookName(name))));
  }

  function render() {
    renderNotebooks();
    const shown = state.notes.filter((note) => notebook === ALL || note.notebook === notebook);
    status.textContent = shown.length === 0 ? t('notes.empty') : '';
    list.replaceChildren(...shown.map((note) => el('li', { 'data-note': note.id, class: note.id === state.selected ? 'selected' : '' }, [
      el('button', { type: 'button', onclick: () => actions.open(note.id) }, [
        el('span', { class: 'note-item-title', text: (isTodo(note) ? '☑ ' : '') + (note.title || t('notes.untitled')) }),
        el('span', { class: 'note-item-meta', text: `${notebookName(note.notebook)} · ${new Date(note.updated_at).toLocaleString()}` }),
      ]),
    ])));
  }

  // Marks the note being opened before the list is read again.
  function select(id) {
    for (const item of list.children) item.classList.toggle('selected', item.dataset.note === id);
  }

  return { element, render, select };
}
