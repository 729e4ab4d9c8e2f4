// The note editor: title, rich text (headings, lists, checklists, links, images) with a small
// toolbar, saved to the local server as the user types; the recorder in meeting notes.
import { debounced } from '../common/debounce.js';
import { el } from '../common/dom.js';
import { errorText } from '../common/error-text.js';
import { sanitizedFragment } from '../common/sanitize.js';
import { t } from '../i18n/i18n.js';
import { MEETING_NOTEBOOK, pageSource } from '../store/model.js';
import { openEditors } from '../store/open-editors.js';
import { NOTE_CHANGED_EVENT, noteSaved, saveAttachment } from '../store/recording-line.js';
import { createNoteSaver } from '../store/saver.js';
import { announceNote, onNoteStored } from '../store/sync.js';
import { mountRecorderPanel } from '../recorder/panel.js';
import { server } from '../server/api.js';
import { holdUnsaved } from '../shell/save-all.js';
import { noteActions } from './actions.js';
import { attachFiles, attachmentList, chooseFiles, showAttachments } from './attachments.js';
import { listenToBody } from './body-events.js';
import { fieldsView, noteFields } from './fields.js';
import { findBar, listenForFind } from './find.js';
import { imageInserter } from './images.js';
import { followLinkItem } from './link-item.js';
import { fillNotebookChoice } from './notebook-choice.js';
import { keptSelection, placeCaret } from './selection.js';
import { editorStatus } from './status.js';
import { editorToolbar } from './toolbar.js';

export const SAVE_DELAY_MS = 600;

// hooks: { changed(note), closed(note), popout(note) | null, toggleFocus() | null, open(id) | null }
export async function mountNoteEditor(view, id, hooks) {
  let note;
  try {
    note = await server.getNote(id);
  } catch (error) {
    view.replaceChildren(el('p', { class: 'error', text: t('notes.loadFailed', { error: errorText(error) }) }));
    return { unmount: () => {}, flush: async () => {}, focusTitle: () => {} };
  }
  const first = note;
  hooks.changed(note);
  const fields = noteFields(note);
  const shown = (stored) => {
    note = stored;
    hooks.changed(stored);
  };
  const status = editorStatus({
    // The stored note: its title names a pop-out opened from here.
    saved: (stored) => {
      view.dataset.saved = String(Date.now());
      shown(stored);
    },
    openCopy: hooks.open,
  });
  // Saving: the whole note on the revision it was made on, debounced while typing, at once when
  // the editor closes; another window's save is taken in as soon as it is announced.
  const saver = createNoteSaver({
    id, note, server,
    announce: (kind, stored) => announceNote(kind, stored, pageSource),
    copyTitle: (text) => t('note.conflictCopyTitle', { title: text || t('notes.untitled') }),
    editor: { ...fieldsView(fields, shown), report: status.report },
  });
  const scheduleSave = debounced(() => saver.flush(), SAVE_DELAY_MS);
  const flushTyping = () => scheduleSave.flush();
  // Stores now and resolves once stored.
  const flush = () => {
    flushTyping();
    return saver.flush();
  };
  const changed = () => {
    status.report('editing');
    scheduleSave();
  };
  const selection = keptSelection(fields.body);
  const run = (name, value) => {
    selection.restore();
    document.execCommand(name, false, value);
    selection.keep();
    changed();
  };
  const images = imageInserter(run, status.showNotice);
  const attachments = attachmentList();
  // Files attached (chosen or dropped) are listed at once; what failed is said above the text.
  const attach = async (paths) => {
    if (paths.length === 0) return;
    status.say(t('attach.adding'));
    const failures = await attachFiles(id, paths);
    status.say('');
    if (failures.length > 0) status.showNotice(failures.join(' '), null);
    showAttachments(attachments, id);
  };
  const attachChosen = () => chooseFiles().then(attach, (error) => status.showNotice(errorText(error), null));
  listenToBody(fields.body, { selection, run, changed, images, attach });
  fields.title.addEventListener('input', () => { hooks.changed({ ...note, title: fields.title.value }); changed(); });
  // Enter ends the title and goes on in the text, at its start (not while an input method
  // composes: there Enter takes the composed characters).
  fields.title.addEventListener('keydown', (event) => {
    if (event.key !== 'Enter' || event.isComposing) return;
    event.preventDefault();
    fields.body.focus();
    placeCaret(fields.body, 0);
  });
  fields.notebook.addEventListener('change', changed);
  // The choices: the notebooks as the server has them now, again whenever the list is opened.
  const fillNotebooks = () => server.listNotebooks()
    .then((stored) => fillNotebookChoice(fields.notebook, stored, fields.notebook.value))
    .catch(() => {});
  fillNotebooks();
  fields.notebook.addEventListener('focus', fillNotebooks);

  const recorderSlot = el('div', { class: 'recorder-slot' });
  const editor = { id, note: () => note, fields, status, flush, flushTyping };
  const toolbar = editorToolbar({ selection, run, images });
  const stopLinkItem = followLinkItem({ selection, askLink: toolbar.askLink });
  const find = findBar(fields.body);
  fields.body.addEventListener('input', find.refresh);
  const article = el('article', { class: 'note', 'data-note-id': id }, [
    el('div', { class: 'note-head' }, [fields.title, fields.notebook, noteActions(editor, hooks)]),
    el('div', { class: 'note-bar' }, [toolbar.element, status.state]), status.notice,
    find.element, recorderSlot, fields.body,
    el('div', { class: 'attachments-head' }, [
      el('h4', { text: t('note.attachments') }),
      el('button', { type: 'button', 'data-action': 'attach', text: t('attach.add'), onclick: attachChosen }),
    ]), attachments,
  ]);
  listenForFind(article, find);
  view.replaceChildren(article);
  const disconnect = connect({ id, note: first, body: fields.body, saver, flush, flushTyping, attachments, recorderSlot });
  return {
    unmount() {
      find.close();
      stopLinkItem();
      disconnect();
    },
    flush,
    focusTitle: () => fields.title.focus(),
  };
}

// The editor among the page's other parts: a recording's line goes through it, other windows'
// saves come in, the attachments follow new recordings, meeting notes show the recorder, and what
// was typed is stored before the window or the application goes. Answers what takes it down.
function connect({ id, note, body, saver, flush, flushTyping, attachments, recorderSlot }) {
  // A saved recording adds a line after what the user wrote, saved with it at once.
  const own = {
    async append(html) {
      body.append(sanitizedFragment(html));
      await flush();
    },
  };
  openEditors.set(id, own);
  const stopSync = onNoteStored(pageSource, (message) => {
    if (message.noteId === id) saver.remoteChange(message);
  });
  const onChanged = (event) => {
    if (event.detail?.noteId === id) showAttachments(attachments, id);
  };
  globalThis.addEventListener(NOTE_CHANGED_EVENT, onChanged);
  globalThis.addEventListener('pagehide', flushTyping);
  const unmountRecorder = note.notebook === MEETING_NOTEBOOK
    ? mountRecorderPanel(recorderSlot, id, { saveAttachment, noteSaved, popout: false })
    : () => {};
  showAttachments(attachments, id);
  const release = holdUnsaved(flush);
  return () => {
    release();
    flushTyping();
    if (openEditors.get(id) === own) openEditors.delete(id);
    globalThis.removeEventListener(NOTE_CHANGED_EVENT, onChanged);
    globalThis.removeEventListener('pagehide', flushTyping);
    stopSync();
    unmountRecorder();
  };
}
