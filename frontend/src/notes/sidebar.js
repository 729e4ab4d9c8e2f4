// The notes view's side bar: new note, to-do list and meeting note; the search field; the
// notebooks; the notes of the chosen notebook in the chosen order, or the search's results.
import { el } from '../common/dom.js';
import { errorText } from '../common/error-text.js';
import { language, t } from '../i18n/i18n.js';
import { DEFAULT_NOTEBOOK, notebookEntries } from '../store/model.js';
import { lastPlace } from './last-place.js';
import { noteList } from './list.js';
import { ALL_NOTEBOOKS, notebookList } from './notebooks.js';
import { searchField } from './search.js';
import { noteComparer, placeNote, savedSortOrder, saveSortOrder, sortNotes, SORT_ORDERS } from './sort.js';

const SORT_TEXTS = { updated: 'notes.sortUpdated', created: 'notes.sortCreated', title: 'notes.sortTitle' };

// state: { notes, notebooks, selected } of the notes view; actions: { newNote, newTodo,
// newMeeting, open(id), search(text), createNotebook(name), renameNotebook(from, to),
// deleteNotebook(name) }.
export function notesSidebar(state, actions) {
  const place = lastPlace();
  // The notebook chosen last time (kept for the next start); all notes while there is none.
  let notebook = place.notebook() ?? ALL_NOTEBOOKS;
  let order = savedSortOrder();
  let compare = noteComparer(order, language());
  let listed = [];  // the notes listed, in their order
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
      const wasShown = notebook === from;
      await actions.renameNotebook(from, to);
      if (wasShown) choose(to);
    },
    remove: async (name) => {
      await actions.deleteNotebook(name);
      if (notebook === name) choose(ALL_NOTEBOOKS);
    },
  });
  const list = noteList(actions.open);
  const search = searchField({
    ask: actions.search,
    show(results, error) {
      if (results === null) render();
      else list.showResults(results);
      if (error) list.status.textContent = t('notes.searchFailed', { error: errorText(error) });
    },
  });
  const sort = el('select', {
    class: 'note-sort', 'data-role': 'note-sort', 'aria-label': t('notes.sort'), title: t('notes.sort'),
    onchange: () => {
      order = sort.value;
      saveSortOrder(order);
      compare = noteComparer(order, language());
      render();
    },
  }, SORT_ORDERS.map((value) => el('option', { value, text: t(SORT_TEXTS[value]) })));
  sort.value = order;
  const element = el('aside', { class: 'sidebar', 'data-role': 'sidebar' }, [
    el('div', { class: 'actions' }, [
      el('button', { type: 'button', 'data-action': 'new-note', text: t('notes.new'), onclick: () => actions.newNote() }),
      el('button', { type: 'button', 'data-action': 'new-todo', text: t('notes.newTodo'), onclick: () => actions.newTodo() }),
      el('button', { type: 'button', 'data-action': 'new-meeting', text: t('notes.newMeeting'), onclick: () => actions.newMeeting() }),
    ]),
    search.element,
    el('h3', { text: t('notes.notebooks') }), notebooks.element,
    el('div', { class: 'notes-head' }, [el('h3', { text: t('notes.heading') }), sort]), list.status, list.element,
  ]);

  const inNotebook = (note) => shown() === ALL_NOTEBOOKS || note.notebook === shown();

  function render() {
    const entries = notebookEntries(state.notebooks, state.notes);
    const notebook = shown(entries);
    notebooks.render(entries, notebook);
    if (search.active()) return;
    listed = sortNotes(state.notes.filter((note) => notebook === ALL_NOTEBOOKS || note.notebook === notebook), compare);
    list.render(listed, state.selected);
  }

  // One note of the notebook shown changed (typed in, or stored): only its item moves, to where
  // the order puts it.
  function changed(note) {
    if (search.active() || !inNotebook(note)) return;
    placeNote(listed, note, compare);
    list.update(note);
  }

  // A notebook that went elsewhere (renamed or deleted in another window, or since the last
  // start) leaves the choice: all notes show. It is not forgotten while the lists are still to be
  // read at start.
  function shown(entries = notebookEntries(state.notebooks, state.notes)) {
    return notebook === ALL_NOTEBOOKS || entries.some((entry) => entry.name === notebook) ? notebook : ALL_NOTEBOOKS;
  }

  // The notebook a new note goes into: the one shown, else the default one.
  const shownNotebook = () => (shown() === ALL_NOTEBOOKS ? DEFAULT_NOTEBOOK : shown());

  return {
    element, render, changed, select: list.select, shownNotebook, focusSearch: search.focus, searchAgain: search.again,
  };
}
