// The main layout: a rail of views (notes, tasks, attachments, calendar, mail, settings), the
// notebooks and notes of the local server, the note editor, and a focus mode that leaves only
// the editor. The shown note's title is the window's title.
import { t } from '../i18n/i18n.js';
import { el } from './dom.js';
import { handleMenuId } from './menu.js';
import { mountNoteEditor } from './note-editor.js';
import { announceNote, changeNote, onNoteStored } from './note-sync.js';
import { DEFAULT_NOTEBOOK, isTodo, MEETING_NOTEBOOK, notebooksOf, pageSource, setTodoDone, TODO_BODY, todoItems } from './notes-model.js';
import { onPopoutMessage, openPopout, sendPopoutMessage } from './popout.js';
import { server } from './server.js';
import { mountSettings } from './settings.js';
import { errorText, invoke } from './shell.js';
import { sidecarFailure } from './sidecar.js';

export const VIEWS = ['notes', 'tasks', 'attachments', 'calendar', 'mail', 'trash'];
const ALL = '\u0000all';

export function mountLayout(root, { initialNoteId = null, relabel }) {
  const state = {
    view: 'notes', notebook: ALL, notes: [], selected: initialNoteId, focus: false,
    shown: { id: null, title: null }, editor: null, opening: null, popouts: new Map(),
  };

  const status = el('p', { class: 'notes-status', 'data-role': 'notes-status' });
  const notebookList = el('ul', { class: 'notebooks', 'data-role': 'notebooks' });
  const list = el('ul', { class: 'notes-list', 'data-role': 'notes' });
  const content = el('main', { class: 'content', 'data-role': 'content' });
  const banner = el('div', { class: 'banner', 'data-role': 'banner', hidden: true });
  const rail = el('nav', { class: 'rail', 'data-role': 'rail' }, [
    ...VIEWS.map((view) => el('button', {
      type: 'button', 'data-view': view, text: t(`view.${view}`), onclick: () => showView(view),
    })),
    el('span', { class: 'rail-gap' }),
    el('button', { type: 'button', 'data-view': 'settings', text: t('view.settings'), onclick: () => openSettings('general') }),
  ]);
  const sidebar = el('aside', { class: 'sidebar', 'data-role': 'sidebar' }, [
    el('div', { class: 'actions' }, [
      el('button', { type: 'button', 'data-action': 'new-note', text: t('notes.new'), onclick: () => newNote() }),
      el('button', { type: 'button', 'data-action': 'new-todo', text: t('notes.newTodo'), onclick: () => newTodo() }),
      el('button', { type: 'button', 'data-action': 'new-meeting', text: t('notes.newMeeting'), onclick: () => create(MEETING_NOTEBOOK, '', '') }),
    ]),
    el('h3', { text: t('notes.notebooks') }), notebookList,
    el('h3', { text: t('notes.heading') }), status, list,
  ]);
  root.replaceChildren(rail, sidebar, el('div', { class: 'main-column' }, [banner, content]));
  root.className = 'layout';

  // The window's title follows the shown note; "" when none is shown.
  function showTitle(id, title) {
    if (state.shown.id === id && state.shown.title === title) return;
    state.shown = { id, title };
    invoke('set_window_title', { title: id === null ? '' : title }).catch(() => {});
  }

  function renderNotebooks() {
    const names = notebooksOf(state.notes);
    const item = (value, label) => el('li', { class: state.notebook === value ? 'selected' : '' }, [
      el('button', { type: 'button', 'data-notebook': value === ALL ? '*' : value, text: label, onclick: () => { state.notebook = value; renderLists(); } }),
    ]);
    notebookList.replaceChildren(item(ALL, t('notes.all')), ...names.map((name) => item(name, notebookName(name))));
  }

  function renderLists() {
    renderNotebooks();
    const shown = state.notes.filter((note) => state.notebook === ALL || note.notebook === state.notebook);
    status.textContent = shown.length === 0 ? t('notes.empty') : '';
    list.replaceChildren(...shown.map((note) => el('li', { 'data-note': note.id, class: note.id === state.selected ? 'selected' : '' }, [
      el('button', { type: 'button', onclick: () => openNote(note.id) }, [
        el('span', { class: 'note-item-title', text: (isTodo(note) ? '☑ ' : '') + (note.title || t('notes.untitled')) }),
        el('span', { class: 'note-item-meta', text: `${notebookName(note.notebook)} · ${new Date(note.updated_at).toLocaleString()}` }),
      ]),
    ])));
  }

  async function refresh() {
    if (!(await server.ready())) {
      const failed = sidecarFailure();
      showBanner(failed ? t('server.failed', { error: failed }) : t('server.missing'));
      setTimeout(refresh, 500);
      return;
    }
    try {
      state.notes = await server.listNotes();
      showBanner(null);
      renderLists();
      // A note being opened (a new note made right after start) is not opened a second time:
      // the second editor would take the place of the one the user is typing into.
      if (state.view === 'notes' && state.selected && !state.editor && !state.opening) openNote(state.selected);
      else if (state.view === 'notes' && !state.selected && !state.editor) showEmpty();
    } catch (error) {
      const failed = sidecarFailure();
      showBanner(failed ? t('server.failed', { error: failed }) : t('notes.loadFailed', { error: errorText(error) }));
      setTimeout(refresh, 2000);
    }
  }

  function showBanner(text) {
    banner.hidden = text === null;
    banner.textContent = text ?? '';
  }

  function showEmpty() {
    closeEditor();
    content.replaceChildren(el('div', { class: 'empty' }, [el('p', { class: 'hint', text: t('notes.select') })]));
    showTitle(null, null);
  }

  function closeEditor() {
    state.editor?.unmount();
    state.editor = null;
  }

  function markView() {
    root.dataset.view = state.view;
    for (const button of rail.querySelectorAll('[data-view]')) button.classList.toggle('selected', button.dataset.view === state.view);
    sidebar.hidden = state.view !== 'notes';
  }

  async function openNote(id) {
    state.view = 'notes';
    state.selected = id;
    markView();
    for (const item of list.children) item.classList.toggle('selected', item.dataset.note === id);
    history.replaceState(null, '', `${location.pathname}${location.search}#/note/${encodeURIComponent(id)}`);
    closeEditor();
    state.opening = id;
    const holder = el('div', { class: 'editor-holder' });
    content.replaceChildren(holder);
    const popoutNotice = state.popouts.has(id) ? popoutNoticeFor(id) : null;
    if (popoutNotice) content.prepend(popoutNotice);
    const editor = await mountNoteEditor(holder, id, {
      changed: (note) => {
        if (state.selected !== id) return;
        showTitle(id, note.title);
        const known = state.notes.find((n) => n.id === id);
        if (known && (known.title !== note.title || known.body !== note.body || known.notebook !== note.notebook)) {
          Object.assign(known, note);
          renderLists();
        }
      },
      closed: (trashed) => {
        state.selected = null;
        state.editor = null;
        showEmpty();
        // After the list is read again: reading it clears the banner.
        refresh().then(() => { if (trashed) showTrashed(trashed); });
      },
      open: (other) => { refresh(); openNote(other); },
      popout: async (note) => {
        await editor.flush();
        try {
          await openPopout(note.id, note.title || t('notes.untitled'));
        } catch (error) {
          showBanner(t('popout.failed', { error: errorText(error) }));
        }
      },
      toggleFocus,
    });
    if (state.opening === id) state.opening = null;
    if (state.selected !== id) {
      editor.unmount();
      return;
    }
    state.editor = editor;
  }

  // A note just moved to the trash can come straight back.
  function showTrashed(note) {
    banner.hidden = false;
    banner.replaceChildren(el('span', { text: t('trash.moved', { title: note.title || t('notes.untitled') }) }),
      el('button', { type: 'button', 'data-action': 'undo-trash', text: t('trash.undo'), onclick: () => restore(note.id) }));
  }

  async function restore(id) {
    try {
      const note = await server.restoreNote(id);
      announceNote('restored', note, pageSource);
      showBanner(null);
      await refresh();
      await openNote(id);
    } catch (error) {
      showBanner(t('notes.saveFailed', { error: errorText(error) }));
    }
  }

  function popoutNoticeFor(id) {
    return el('div', { class: 'banner', 'data-role': 'popout-notice' }, [
      el('span', { text: t('popout.openElsewhere') }),
      el('button', { type: 'button', text: t('popout.bringBack'), onclick: () => sendPopoutMessage('handoff', { noteId: id }) }),
    ]);
  }

  async function create(notebook, title, body) {
    try {
      const note = await server.createNote({ notebook, title, body });
      state.notes.unshift(note);
      state.selected = note.id;
      renderLists();
      await openNote(note.id);
      return note;
    } catch (error) {
      showBanner(t('notes.saveFailed', { error: errorText(error) }));
      return null;
    }
  }

  const firstNotebook = () => notebooksOf(state.notes)[0] ?? DEFAULT_NOTEBOOK;
  const newNote = () => create(firstNotebook(), '', '');
  async function newTodo() {
    const note = await create(firstNotebook(), t('notes.todoTitle'), TODO_BODY);
    if (note) await showView('tasks');
  }

  function toggleFocus() {
    state.focus = !state.focus;
    root.classList.toggle('focus', state.focus);
    invoke('plugin:window|set_fullscreen', { label: 'main', value: state.focus }).catch(() => {});
  }

  async function showView(view) {
    if (view === 'notes') {
      if (state.view === 'notes' && state.editor) return;
      state.view = 'notes';
      markView();
      if (state.selected) await openNote(state.selected);
      else showEmpty();
      return;
    }
    closeEditor();
    state.view = view;
    markView();
    showTitle(null, null);
    if (view === 'tasks') await renderTasks();
    else if (view === 'attachments') await renderAttachments();
    else if (view === 'trash') await renderTrash();
    else content.replaceChildren(el('section', { class: 'placeholder', 'data-placeholder': view }, [
      el('h2', { text: t(`view.${view}`) }), el('p', { class: 'hint', text: t(`placeholder.${view}`) }),
    ]));
  }

  async function renderTasks() {
    const section = el('section', { class: 'tasks', 'data-role': 'tasks' }, [el('h2', { text: t('view.tasks') })]);
    content.replaceChildren(section);
    try {
      state.notes = await server.listNotes();
    } catch (error) {
      section.append(el('p', { class: 'error', text: t('notes.loadFailed', { error: errorText(error) }) }));
      return;
    }
    const todos = state.notes.filter(isTodo);
    if (todos.length === 0) section.append(el('p', { class: 'hint', text: t('tasks.empty') }));
    for (const note of todos) {
      const items = todoItems(note.body);
      section.append(el('div', { class: 'task-list', 'data-task-note': note.id }, [
        el('h3', {}, [el('button', { type: 'button', class: 'link', text: note.title || t('notes.untitled'), onclick: () => openNote(note.id) })]),
        el('ul', {}, items.map((item) => el('li', { class: item.done ? 'done' : '' }, [
          el('label', {}, [
            el('input', { type: 'checkbox', checked: item.done, onchange: async (event) => {
              const done = event.target.checked;
              event.target.closest('li').classList.toggle('done', done);
              try {
                // Ticked on the stored text, so a change another window made meanwhile stays.
                const stored = await changeNote(server, note.id, (fresh) => ({ body: setTodoDone(fresh.body, item.index, done) }));
                Object.assign(note, stored);
                announceNote('saved', stored, pageSource);
              } catch (error) {
                showBanner(t('notes.saveFailed', { error: errorText(error) }));
              }
            } }),
            el('span', { text: item.text || t('tasks.emptyItem') }),
          ]),
        ]))),
      ]));
    }
  }

  async function renderAttachments() {
    const section = el('section', { class: 'attachments-view', 'data-role': 'attachments-view' }, [el('h2', { text: t('view.attachments') })]);
    content.replaceChildren(section);
    const table = el('table', {}, [el('tr', {}, [el('th', { text: t('attach.name') }), el('th', { text: t('attach.size') }), el('th', { text: t('attach.note') })])]);
    let found = 0;
    try {
      for (const note of await server.listNotes()) {
        for (const item of await server.listAttachments(note.id)) {
          found += 1;
          table.append(el('tr', { 'data-name': item.name }, [
            el('td', { text: item.name }), el('td', { text: formatSize(item.size) }),
            el('td', {}, [el('button', { type: 'button', class: 'link', text: note.title || t('notes.untitled'), onclick: () => openNote(note.id) })]),
          ]));
        }
      }
    } catch (error) {
      section.append(el('p', { class: 'error', text: t('notes.loadFailed', { error: errorText(error) }) }));
      return;
    }
    section.append(found === 0 ? el('p', { class: 'hint', text: t('attach.empty') }) : table);
  }

  // The trash: deleted notes with their attachments and recordings, until it is emptied.
  async function renderTrash() {
    const message = el('p', { class: 'hint', 'data-role': 'trash-message', text: t('trash.hint') });
    const section = el('section', { class: 'trash', 'data-role': 'trash' }, [el('h2', { text: t('view.trash') }), message]);
    content.replaceChildren(section);
    let notes;
    try {
      notes = await server.listTrash();
    } catch (error) {
      section.append(el('p', { class: 'error', text: t('notes.loadFailed', { error: errorText(error) }) }));
      return;
    }
    if (notes.length === 0) {
      section.append(el('p', { class: 'hint', 'data-role': 'trash-none', text: t('trash.none') }));
      return;
    }
    const confirm = el('div', { class: 'confirm', 'data-role': 'trash-confirm', hidden: true });
    const emptyAll = async () => {
      confirm.hidden = true;
      try {
        const { deleted } = await server.emptyTrash();
        await renderTrash();
        content.querySelector('[data-role=trash-message]').textContent = t('trash.emptied', { count: deleted });
      } catch (error) {
        message.className = 'error';
        message.textContent = errorText(error);
      }
    };
    confirm.replaceChildren(el('p', { text: t('trash.confirm', { count: notes.length }) }),
      el('button', { type: 'button', 'data-choice': 'empty', text: t('trash.confirmYes'), onclick: emptyAll }),
      el('button', { type: 'button', 'data-choice': 'cancel', text: t('trash.cancel'), onclick: () => { confirm.hidden = true; } }));
    section.append(
      el('ul', { class: 'trash-list' }, notes.map((note) => el('li', { 'data-trashed': note.id }, [
        el('span', { class: 'note-item-title', text: note.title || t('notes.untitled') }),
        el('span', { class: 'note-item-meta', text: t('trash.deletedAt', { time: new Date(note.trashed_at).toLocaleString() }) }),
        el('button', { type: 'button', 'data-action': 'restore', text: t('trash.restore'), onclick: () => restore(note.id) }),
      ]))),
      el('button', { type: 'button', 'data-action': 'empty-trash', text: t('trash.emptyAction'), onclick: () => { confirm.hidden = false; } }),
      confirm);
  }

  function openSettings(tab) {
    closeEditor();
    state.view = 'settings';
    markView();
    showTitle(null, null);
    mountSettings(content, tab, { relabel });
  }

  // Pop-outs tell which notes they show; a note brought back is shown here again.
  const stopMessages = onPopoutMessage((message) => {
    if (message.kind === 'hello' || message.kind === 'pong') state.popouts.set(message.noteId, message.label);
    else if (message.kind === 'bye') state.popouts.delete(message.noteId);
    else if (message.kind === 'handoff-ack') {
      state.popouts.delete(message.noteId);
      if (state.selected === message.noteId) openNote(message.noteId);
    }
  });
  sendPopoutMessage('ping');
  // Notes stored by other windows: the list shows their titles and order; a note trashed or
  // restored elsewhere leaves or joins it.
  let listTimer = null;
  const stopNoteEvents = onNoteStored(pageSource, () => {
    clearTimeout(listTimer);
    listTimer = setTimeout(reloadList, 200);
  });
  async function reloadList() {
    try {
      state.notes = await server.listNotes();
      renderLists();
    } catch {
      // the next change or refresh tries again
    }
  }

  const onMenu = (event) => handleMenuId(String(event.detail ?? ''), { newNote, newTodo, toggleFocus, showView, openSettings });
  globalThis.addEventListener('quorix:menu', onMenu);

  markView();
  refresh();
  return {
    unmount() {
      closeEditor();
      stopMessages();
      stopNoteEvents();
      clearTimeout(listTimer);
      globalThis.removeEventListener('quorix:menu', onMenu);
    },
    openSettings,
  };
}

function notebookName(name) {
  if (name === DEFAULT_NOTEBOOK) return t('notes.defaultNotebook');
  if (name === MEETING_NOTEBOOK) return t('notes.meetingNotebook');
  return name;
}

function formatSize(bytes) {
  if (bytes < 1024) return `${bytes} B`;
  if (bytes < 1024 * 1024) return `${(bytes / 1024).toFixed(1)} KB`;
  return `${(bytes / 1024 / 1024).toFixed(1)} MB`;
}
