// The notes view's side bar: new note, to-do list and meeting note; the notebooks; the notes of
// the chosen notebook.
import { el } from '../common/dom.js';
import { t } from '../i18n/i18n.js';
import { notebooksOf } from '../store/model.js';
import { lastPlace } from './last-place.js';
import { noteList } from './list.js';
import { ALL_NOTEBOOKS, notebookList } from './notebooks.js';

// state: { notes, selected } of the notes view; actions: { newNote, newTodo, newMeeting, open(id) }.
export function notesSidebar(state, actions) {
  const place = lastPlace();
  // The notebook chosen last time; all notes while it has none (or is gone).
  let notebook = place.notebook() ?? ALL_NOTEBOOKS;
  const notebooks = notebookList((chosen) => {
    notebook = chosen;
    place.keepNotebook(chosen);
    render();
  });
  const list = noteList(actions.open);
  const element = el('aside', { class: 'sidebar', 'data-role': 'sidebar' }, [
    el('div', { class: 'actions' }, [
      el('button', { type: 'button', 'data-action': 'new-note', text: t('notes.new'), onclick: () => actions.newNote() }),
      el('button', { type: 'button', 'data-action': 'new-todo', text: t('notes.newTodo'), onclick: () => actions.newTodo() }),
      el('button', { type: 'button', 'data-action': 'new-meeting', text: t('notes.newMeeting'), onclick: () => actions.newMeeting() }),
    ]),
    el('h3', { text: t('notes.notebooks') }), notebooks.element,
    el('h3', { text: t('notes.heading') }), list.status, list.element,
  ]);

  function render() {
    const shown = notebooksOf(state.notes).includes(notebook) ? notebook : ALL_NOTEBOOKS;
    notebooks.render(state.notes, shown);
    list.render(state.notes.filter((note) => shown === ALL_NOTEBOOKS || note.notebook === shown), state.selected);
  }

  return { element, render, select: list.select };
}
