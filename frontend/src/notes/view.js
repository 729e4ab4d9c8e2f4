// The notes view: the side bar of notebooks and notes, and the chosen note's editor. It follows
// the notes other windows store, and the pop-outs that show a note of their own.
import { el } from '../common/dom.js';
import { errorText } from '../common/error-text.js';
import { mountNoteEditor } from '../editor/editor.js';
import { t } from '../i18n/i18n.js';
import { server } from '../server/api.js';
import { askAgainInMs } from '../server/retry.js';
import { sidecarFailure } from '../server/status.js';
import { MEETING_NOTEBOOK, noteTitle, pageSource } from '../store/model.js';
import { onNoteStored } from '../store/sync.js';
import { isTodo, TODO_BODY } from '../store/todo.js';
import { restoreNote } from '../store/trash.js';
import { onPopoutMessage, openPopout, sendPopoutMessage } from '../windows/popouts.js';
import { lastPlace, noteToReopen } from './last-place.js';
import { notesSidebar } from './sidebar.js';

// A note list that other windows changed is read again once their saves pause this long.
const RELOAD_DELAY_MS = 200;

// The shell's text when the server did not start, else `otherwise`.
function serverTrouble(otherwise) {
  const failed = sidecarFailure();
  return failed ? t('server.failed', { error: failed }) : otherwise;
}

// layout: { content, banner, title, current(), enter(view), showView(view), toggleFocus() }.
export class NotesView {
  constructor(layout, selected) {
    this.layout = layout;
    this.state = { notes: [], notebooks: [], selected, editor: null, opening: null, popouts: new Map() };
    this.place = lastPlace();
    this.sidebar = notesSidebar(this.state, {
      newNote: () => this.newNote(),
      newTodo: () => this.newTodo(),
      newMeeting: () => this.create(MEETING_NOTEBOOK, '', '', { typeTitle: true }),
      open: (id) => this.openNote(id),
      search: (text) => server.searchNotes(text),
      createNotebook: async (name) => {
        await server.createNotebook(name);
        await this.reloadList();
      },
      renameNotebook: (from, to) => this.changeNotebooks(() => server.renameNotebook(from, to)),
      deleteNotebook: (name) => this.changeNotebooks(() => server.deleteNotebook(name), name),
    });
    this.failures = 0;
    this.retryTimer = null;
    this.stopped = false;
  }

  // The notes as the server has them; then the chosen note, or the hint to choose one. A server
  // that is not there is waited for (the shell says when it is); one that answered with a failure
  // for now is asked again a little later.
  async refresh() {
    clearTimeout(this.retryTimer);
    const { banner } = this.layout;
    if (!(await server.ready())) {
      banner.show(serverTrouble(t('server.missing')));
      return;
    }
    try {
      await this.readLists();
    } catch (error) {
      banner.show(serverTrouble(t('notes.loadFailed', { error: errorText(error) })));
      const waitMs = askAgainInMs(error, this.failures);
      if (waitMs !== null && !this.stopped) {
        this.failures += 1;
        this.retryTimer = setTimeout(() => this.refresh(), waitMs);
      }
      return;
    }
    this.failures = 0;
    if (this.stopped) return;
    banner.show(null);
    this.sidebar.render();
    const { selected, editor, opening } = this.state;
    // A note being opened (a new note made right after start) is not opened a second time: the
    // second editor would take the place of the one the user is typing into.
    if (this.layout.current() !== 'notes' || editor) return;
    // A note deleted since (or trashed in another window) is not opened: the hint shows instead.
    if (selected && !opening && noteToReopen(selected, this.state.notes) === null) this.forget(selected);
    if (this.state.selected && !opening) this.openNote(this.state.selected);
    else if (!this.state.selected) this.showEmpty();
  }

  // The notes list again, after other windows changed it.
  async reloadList() {
    try {
      await this.readLists();
      this.sidebar.render();
      this.sidebar.searchAgain();
    } catch {
      // the next change or refresh tries again
    }
  }

  // The notes, and the notebooks the server keeps (a server without them lists the notes' own).
  async readLists() {
    const [notes, notebooks] = await Promise.all([server.listNotes(), server.listNotebooks().catch(() => [])]);
    this.state.notes = notes;
    this.state.notebooks = notebooks;
  }

  // A notebook renamed or deleted: what the editor holds is stored first (the change may move its note),
  // then the lists are read again and the shown note opened anew with its new notebook, unless it
  // went to the trash with notebook `trashing`. Rejects with the server's refusal.
  async changeNotebooks(change, trashing = null) {
    const { state } = this;
    await state.editor?.flush();
    await change();
    const shown = state.notes.find((note) => note.id === state.selected);
    if (trashing !== null && shown?.notebook === trashing) state.selected = null;
    this.closeEditor();
    await this.refresh();
  }

  // The view chosen in the rail: the note shown last, else the hint.
  async show() {
    if (this.layout.current() === 'notes' && this.state.editor) return;
    this.layout.enter('notes');
    if (this.state.selected) await this.openNote(this.state.selected);
    else this.showEmpty();
  }

  showEmpty() {
    this.closeEditor();
    this.layout.content.replaceChildren(el('div', { class: 'empty' }, [el('p', { class: 'hint', text: t('notes.select') })]));
    this.layout.title.show(null, null);
  }

  closeEditor() {
    this.state.editor?.unmount();
    this.state.editor = null;
  }

  // The note that is gone is no longer the one to come back to.
  forget(id) {
    if (this.state.selected === id) this.state.selected = null;
    if (this.place.note() === id) this.place.keepNote(null);
  }

  async openNote(id) {
    const { state, layout } = this;
    layout.enter('notes');
    state.selected = id;
    this.place.keepNote(id);
    this.sidebar.select(id);
    history.replaceState(null, '', `${location.pathname}${location.search}#/note/${encodeURIComponent(id)}`);
    this.closeEditor();
    state.opening = id;
    const holder = el('div', { class: 'editor-holder' });
    layout.content.replaceChildren(holder);
    if (state.popouts.has(id)) layout.content.prepend(this.popoutNotice(id));
    const editor = await mountNoteEditor(holder, id, this.editorHooks(id, () => editor));
    if (state.opening === id) state.opening = null;
    if (state.selected !== id || this.stopped) {
      editor.unmount();
      return;
    }
    state.editor = editor;
  }

  // What the editor of note `id` tells the view, and asks of it.
  editorHooks(id, editor) {
    const { state, layout } = this;
    return {
      changed: (note) => {
        if (state.selected !== id) return;
        layout.title.show(id, note.title);
        // The list keeps summaries: the body stays with the editor and only tells a to-do list.
        const known = state.notes.find((n) => n.id === id);
        if (!known || (known.title === note.title && known.notebook === note.notebook && known.updated_at === note.updated_at)) return;
        const { body, ...summary } = note;
        const moved = known.notebook !== note.notebook;
        Object.assign(known, summary, { todo: isTodo({ body }) });
        if (moved) this.sidebar.render();
        else this.sidebar.changed(known);
      },
      closed: (trashed) => {
        this.forget(id);
        state.editor = null;
        this.showEmpty();
        // After the list is read again: reading it clears the banner.
        this.refresh().then(() => { if (trashed) layout.banner.trashed(trashed, () => this.restore(trashed.id)); });
      },
      open: (other) => { this.refresh(); this.openNote(other); },
      popout: async (note) => {
        await editor().flush();
        try {
          await openPopout(note.id, noteTitle(note));
        } catch (error) {
          layout.banner.show(t('popout.failed', { error: errorText(error) }));
        }
      },
      toggleFocus: layout.toggleFocus,
    };
  }

  popoutNotice(id) {
    return el('div', { class: 'banner', 'data-role': 'popout-notice' }, [
      el('span', { text: t('popout.openElsewhere') }),
      el('button', { type: 'button', text: t('popout.bringBack'), onclick: () => sendPopoutMessage('handoff', { noteId: id }) }),
    ]);
  }

  async restore(id) {
    try {
      await restoreNote(id);
      this.layout.banner.show(null);
      await this.refresh();
      await this.openNote(id);
    } catch (error) {
      this.layout.banner.show(serverTrouble(t('notes.saveFailed', { error: errorText(error) })));
    }
  }

  // typeTitle: the cursor goes into the new note's title, ready for typing.
  async create(notebook, title, body, { typeTitle = false } = {}) {
    try {
      const { body: stored, ...note } = await server.createNote({ notebook, title, body });
      this.state.notes.unshift({ ...note, todo: isTodo({ body: stored }) });
      this.state.selected = note.id;
      this.sidebar.render();
      await this.openNote(note.id);
      if (typeTitle && this.state.selected === note.id) this.state.editor?.focusTitle();
      return note;
    } catch (error) {
      // A server that did not start is the reason the user needs, not the save's own failure.
      this.layout.banner.show(serverTrouble(t('notes.saveFailed', { error: errorText(error) })));
      return null;
    }
  }

  // The search field, from the menu: the notes view comes first if another view is shown.
  async searchNotes() {
    if (this.layout.current() !== 'notes') await this.show();
    this.sidebar.focusSearch();
  }

  // A new note goes into the notebook being shown.
  newNote() {
    return this.create(this.sidebar.shownNotebook(), '', '', { typeTitle: true });
  }

  async newTodo() {
    const note = await this.create(this.sidebar.shownNotebook(), t('notes.todoTitle'), TODO_BODY);
    if (note) await this.layout.showView('tasks');
  }

  // Pop-outs tell which notes they show; a note brought back is shown here again. Notes stored by
  // other windows: the list shows their titles and order; a note trashed or restored elsewhere
  // leaves or joins it. Answers a function that stops following them.
  followOtherWindows() {
    const { popouts } = this.state;
    const stopMessages = onPopoutMessage((message) => {
      if (message.kind === 'hello' || message.kind === 'pong') popouts.set(message.noteId, message.label);
      else if (message.kind === 'bye') popouts.delete(message.noteId);
      else if (message.kind === 'handoff-ack') {
        popouts.delete(message.noteId);
        if (this.state.selected === message.noteId) this.openNote(message.noteId);
      }
    });
    sendPopoutMessage('ping');
    let timer = null;
    const stopNotes = onNoteStored(pageSource, () => {
      clearTimeout(timer);
      timer = setTimeout(() => this.reloadList(), RELOAD_DELAY_MS);
    });
    return () => {
      stopMessages();
      stopNotes();
      clearTimeout(timer);
    };
  }

  unmount() {
    this.stopped = true;
    clearTimeout(this.retryTimer);
    this.closeEditor();
  }
}
