// The notes list and the note view: enough to write a note and hold a meeting recording.
import { t } from '../i18n/i18n.js';
import { mountRecorderPanel } from '../recorder/panel.js';
import { server } from './server.js';
import { errorText, invoke } from './shell.js';

export const MEETING_NOTEBOOK = 'meetings';

function el(tag, attributes = {}, children = []) {
  const node = document.createElement(tag);
  for (const [name, value] of Object.entries(attributes)) {
    if (name === 'text') node.textContent = value;
    else node.setAttribute(name, value);
  }
  for (const child of children) node.append(child);
  return node;
}

const escapeHtml = (text) => text.replace(/[&<>"]/g, (c) => ({ '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;' })[c]);

// A saved recording gets a line in the note's text that names the attachment.
export async function noteSaved(noteId, attachment) {
  const note = await server.getNote(noteId);
  const line = `<p data-attachment="${escapeHtml(attachment.id)}">🎙 ${escapeHtml(attachment.name)}</p>`;
  await server.updateNote(noteId, { body: `${note.body}${line}` });
  globalThis.dispatchEvent(new CustomEvent('quorix:note-changed', { detail: { noteId } }));
}

export const saveAttachment = (noteId, name, bytes, type) => server.uploadAttachment(noteId, name, bytes, type);

export function mountNotes(root, initialNoteId) {
  const list = el('ul', { class: 'notes-list', 'data-role': 'notes' });
  const status = el('p', { class: 'notes-status', 'data-role': 'notes-status' });
  const newNote = el('button', { type: 'button', 'data-action': 'new-note', text: t('notes.new') });
  const newMeeting = el('button', { type: 'button', 'data-action': 'new-meeting', text: t('notes.newMeeting') });
  const view = el('main', { class: 'note-view', 'data-role': 'note-view' }, [el('p', { class: 'hint', text: t('notes.select') })]);
  root.replaceChildren(
    el('aside', { class: 'sidebar' }, [el('h2', { text: t('notes.heading') }), el('div', { class: 'actions' }, [newNote, newMeeting]), status, list]),
    view);

  let selected = initialNoteId;
  let unmountNote = () => {};

  async function refresh() {
    if (!server.ready()) {
      status.textContent = t('server.missing');
      setTimeout(refresh, 500);
      return;
    }
    try {
      const notes = await server.listNotes();
      status.textContent = notes.length === 0 ? t('notes.empty') : '';
      list.replaceChildren(...notes.map((note) => {
        const item = el('li', { 'data-note': note.id, class: note.id === selected ? 'selected' : '' }, [
          el('button', { type: 'button', text: note.title || t('notes.untitled') }),
        ]);
        item.firstChild.addEventListener('click', () => open(note.id));
        return item;
      }));
      if (selected && !view.querySelector(`[data-note-id]`)) open(selected);
    } catch (error) {
      status.textContent = t('notes.loadFailed', { error: errorText(error) });
      setTimeout(refresh, 2000);
    }
  }

  async function create(notebook) {
    try {
      const note = await server.createNote({ notebook, title: '', body: '' });
      selected = note.id;
      await refresh();
      open(note.id);
    } catch (error) {
      status.textContent = t('notes.saveFailed', { error: errorText(error) });
    }
  }

  async function open(id) {
    selected = id;
    for (const item of list.children) item.classList.toggle('selected', item.dataset.note === id);
    history.replaceState(null, '', `#/note/${encodeURIComponent(id)}`);
    unmountNote();
    unmountNote = await mountNote(view, id, { refresh, closed: () => { selected = null; refresh(); } });
  }

  newNote.addEventListener('click', () => create(''));
  newMeeting.addEventListener('click', () => create(MEETING_NOTEBOOK));
  refresh();
}

async function mountNote(view, id, { refresh, closed }) {
  let note;
  try {
    note = await server.getNote(id);
  } catch (error) {
    view.replaceChildren(el('p', { class: 'error', text: t('notes.loadFailed', { error: errorText(error) }) }));
    return () => {};
  }
  invoke('set_window_title', { title: note.title || '' }).catch(() => {});
  const title = el('input', { class: 'note-title', 'data-role': 'title', placeholder: t('note.title') });
  title.value = note.title;
  const body = el('div', { class: 'note-body', 'data-role': 'body', contenteditable: 'true' });
  body.innerHTML = note.body;
  const save = el('button', { type: 'button', 'data-action': 'save', text: t('note.save') });
  const remove = el('button', { type: 'button', 'data-action': 'delete', text: t('note.delete') });
  const state = el('span', { class: 'note-state' });
  const attachments = el('ul', { class: 'attachments', 'data-role': 'attachments' });
  const recorderSlot = el('div', { class: 'recorder-slot' });
  view.replaceChildren(el('article', { 'data-note-id': id }, [
    el('div', { class: 'note-head' }, [title, save, remove, state]), recorderSlot, body,
    el('h4', { text: t('note.attachments') }), attachments,
  ]));

  async function showAttachments() {
    try {
      const items = await server.listAttachments(id);
      attachments.replaceChildren(...(items.length === 0
        ? [el('li', { class: 'hint', text: t('note.noAttachments') })]
        : items.map((a) => el('li', { 'data-attachment': a.id, 'data-name': a.name, text: `${a.name} (${a.size} B)` }))));
    } catch (error) {
      attachments.replaceChildren(el('li', { class: 'error', text: errorText(error) }));
    }
  }

  save.addEventListener('click', async () => {
    try {
      note = await server.updateNote(id, { title: title.value, body: body.innerHTML });
      state.textContent = t('note.saved');
      invoke('set_window_title', { title: note.title }).catch(() => {});
      refresh();
    } catch (error) {
      state.textContent = t('notes.saveFailed', { error: errorText(error) });
    }
  });
  remove.addEventListener('click', async () => {
    try {
      await server.deleteNote(id);
      view.replaceChildren(el('p', { class: 'hint', text: t('notes.select') }));
      closed();
    } catch (error) {
      state.textContent = errorText(error);
    }
  });

  // A saved recording added a line to the stored text: unsaved edits in the view stay, the
  // added part is appended to them.
  const onChanged = async (event) => {
    if (event.detail?.noteId !== id) return;
    const fresh = await server.getNote(id).catch(() => null);
    if (fresh) {
      if (fresh.body.startsWith(note.body)) body.insertAdjacentHTML('beforeend', fresh.body.slice(note.body.length));
      else body.innerHTML = fresh.body;
      note = fresh;
    }
    showAttachments();
  };
  globalThis.addEventListener('quorix:note-changed', onChanged);
  let unmountRecorder = () => {};
  if (note.notebook === MEETING_NOTEBOOK) {
    unmountRecorder = mountRecorderPanel(recorderSlot, id, { saveAttachment, noteSaved, popout: false });
  }
  showAttachments();
  return () => {
    globalThis.removeEventListener('quorix:note-changed', onChanged);
    unmountRecorder();
  };
}
