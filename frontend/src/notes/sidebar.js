// The notes view's side bar: new note, to-do list and meeting note; the notebooks; the notes of
// the chosen notebook.
import { el } from '../common/dom.js';
import { t } from '../i18n/i18n.js';
import { DEFAULT_NOTEBOOK, notebookEntries } from '../store/model.js';
import { lastPlace } from './last-place.js';
import { noteList } from './list.js';
import { ALL_NOTEBOOKS, notebookList } from './notebooks.js';

// state: { notes, notebooks, selected } of the notes view; actions: { newNote, newTodo,
// newMeeting, open(id), createNotebook(name), renameNotebook(from, to), deleteNotebook(name) }.
export function notesSidebar(state, actions) {
  const place = lastPlace();
  // The notebook chosen last time (kept for the next start); all notes while there is none.
  let notebook = place.notebook() ?? ALL_NOTEBOOKS;
  const choose = (chosen) => {
    notebook = chosen;
    place.keepNotebook(chosen);
    render();
  };
  const notebooks = notebookList({
    choose,
    create: async (name) => {
      await actions.createNotebook(name);
      choose(name);
    },
    // Reading the lists again already leaves a notebook that is gone; the one shown stays shown.
    rename: async (from, to) => {
      const shown = notebook === from;
      await actions.renameNotebook(from, to);
      if (shown) choose(to);
    },
    remove: async (name) => {
      await actions.deleteNotebook(name);
      if (notebook === name) choose(ALL_NOTEBOOKS);
    },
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
    const entries = notebookEntries(state.notebooks, state.notes);
    const notebook = shown(entries);
    notebooks.render(entries, notebook);
    list.render(state.notes.filter((note) => notebook === ALL_NOTEBOOKS || note.notebook === notebook), state.selected);
  }

  // A notebook that went elsewhere (renamed or deleted in another window, or since the last
  // start) leaves the choice: all notes show. It is not forgotten while the lists are still to be
  // read at start.
  function shown(entries = notebookEntries(state.notebooks, state.notes)) {
    return notebook === ALL_NOTEBOOKS || entries.some((entry) => entry.name === notebook) ? notebook : ALL_NOTEBOOKS;
  }

  // The notebook a new note goes into: the one shown, else the default one.
  const shownNotebook = () => (shown() === ALL_NOTEBOOKS ? DEFAULT_NOTEBOOK : shown());

  return { element, render, select: list.select, shownNotebook };
}
