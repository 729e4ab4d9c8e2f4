// The note editor: title, rich text (headings, lists, checklists, links, images) with a small
// toolbar, saved to the local server as the user types; the recorder in meeting notes.
import { t } from '../i18n/i18n.js';
import { mountRecorderPanel } from '../recorder/panel.js';
import { debounced } from './debounce.js';
import { el, escapeHtml } from './dom.js';
import { exportName, exportToDownloads } from './export.js';
import { openLink } from './links.js';
import { createNoteSaver } from './note-saver.js';
import { announceNote, onNoteStored } from './note-sync.js';
import { MEETING_NOTEBOOK, noteSaved, openEditors, pageSource as source, saveAttachment } from './notes-model.js';
import { notify } from './notify.js';
import { droppedImagePaths, fileImagesHtml, imageFilesOf, imagesHtml, keepBlobImages, MAX_IMAGE_BYTES, pastedHtml } from './paste.js';
import { sanitizedFragment, sanitizedHtml } from './sanitize.js';
import { holdUnsaved } from './save-all.js';
import { server } from './server.js';
import { errorText } from './shell.js';

export const SAVE_DELAY_MS = 600;

const BLOCKS = [['h1', 'H1'], ['h2', 'H2'], ['p', '¶']];

// hooks: { changed(note), closed(note), popout(note) | null, toggleFocus() | null, open(id) | null }
export async function mountNoteEditor(view, id, hooks) {
  let note;
  try {
    note = await server.getNote(id);
  } catch (error) {
    view.replaceChildren(el('p', { class: 'error', text: t('notes.loadFailed', { error: errorText(error) }) }));
    return { unmount: () => {}, flush: async () => {} };
  }
  hooks.changed(note);
  const title = el('input', { class: 'note-title', 'data-role': 'title', placeholder: t('note.title') });
  title.value = note.title;
  const notebook = el('input', { class: 'note-notebook', 'data-role': 'notebook', placeholder: t('note.notebook'), title: t('note.notebook') });
  notebook.value = note.notebook;
  const body = el('div', { class: 'note-body', 'data-role': 'body', contenteditable: 'true', spellcheck: 'false' });
  body.replaceChildren(sanitizedFragment(note.body));
  const state = el('span', { class: 'note-state', 'data-role': 'save-state' });
  // What happened to this window's text beside another window's (kept as a copy, in the trash).
  const notice = el('div', { class: 'banner', 'data-role': 'note-notice', hidden: true });
  const attachments = el('ul', { class: 'attachments', 'data-role': 'attachments' });
  const recorderSlot = el('div', { class: 'recorder-slot' });
  const linkInput = el('input', { class: 'link-input', 'data-role': 'link-input', placeholder: 'https://', hidden: true });
  const imageInput = el('input', { type: 'file', accept: 'image/*', hidden: true });

  let savedRange = null;
  const keepSelection = () => {
    const selection = getSelection();
    if (selection.rangeCount > 0 && body.contains(selection.anchorNode)) savedRange = selection.getRangeAt(0).cloneRange();
  };
  const restoreSelection = () => {
    body.focus();
    if (savedRange) {
      const selection = getSelection();
      selection.removeAllRanges();
      selection.addRange(savedRange);
    }
  };
  const command = (name, value) => {
    restoreSelection();
    document.execCommand(name, false, value);
    keepSelection();
    changed();
  };
  const tool = (label, action, name, extra = {}) => el('button', {
    type: 'button', class: 'tool', 'data-tool': name, title: extra.title ?? label, text: label,
    onmousedown: (event) => { keepSelection(); event.preventDefault(); },
    onclick: action,
  });

  // Saving: the whole note on the revision it was made on, debounced while typing, at once when
  // the editor closes; another window's save is taken in as soon as it is announced.
  const fieldsOf = (title_, notebook_, body_) => ({ title: title_, notebook: notebook_.trim(), body: body_ });
  // A stored body as this editor shows it: sanitised, as the page's serialiser writes it.
  const renderBody = (html) => {
    const holder = document.createElement('div');
    holder.replaceChildren(sanitizedFragment(html));
    return holder.innerHTML;
  };
  const saver = createNoteSaver({
    id, note, server,
    announce: (kind, stored) => announceNote(kind, stored, source),
    copyTitle: (text) => t('note.conflictCopyTitle', { title: text || t('notes.untitled') }),
    editor: {
      read: () => fieldsOf(title.value, notebook.value, body.innerHTML),
      render: (stored) => fieldsOf(stored.title, stored.notebook, renderBody(stored.body)),
      show(stored) {
        note = stored;
        const caret = caretOffset(body);
        if (title.value !== stored.title) title.value = stored.title;
        if (notebook.value.trim() !== stored.notebook) notebook.value = stored.notebook;
        if (body.innerHTML !== renderBody(stored.body)) {
          body.replaceChildren(sanitizedFragment(stored.body));
          if (caret !== null) placeCaret(body, caret);
        }
        hooks.changed(stored);
      },
      report: showState,
    },
  });
  function showState(kind, detail = {}) {
    state.dataset.state = kind;
    if (kind === 'saved') {
      // The stored note: its title names a pop-out opened from here.
      note = detail.note;
      state.textContent = t('note.saved');
      view.dataset.saved = String(Date.now());
      hooks.changed(note);
    } else if (kind === 'retrying') {
      state.textContent = t('note.saveRetrying', { error: errorText(detail.error), seconds: Math.round(detail.delayMs / 1000) });
    } else if (kind === 'failed') {
      state.textContent = t('note.saveRefused', { error: errorText(detail.error) });
    } else if (kind === 'conflict') {
      showNotice(t('note.conflict', { title: detail.copy.title }), hooks.open ? [t('note.openCopy'), () => hooks.open(detail.copy.id)] : null);
      state.textContent = t('note.saved');
    } else if (kind === 'trashed') {
      showNotice(t('note.inTrash'), null);
    } else {
      state.textContent = t({ editing: 'note.editing', saving: 'note.saving', updated: 'note.updatedElsewhere' }[kind]);
    }
  }
  function showNotice(text, action) {
    notice.hidden = false;
    notice.replaceChildren(el('span', { text }),
      ...(action ? [el('button', { type: 'button', 'data-action': 'open-copy', text: action[0], onclick: action[1] })] : []));
  }
  const save = () => saver.flush();
  const scheduleSave = debounced(save, SAVE_DELAY_MS);
  function changed() {
    state.dataset.state = 'editing';
    state.textContent = t('note.editing');
    scheduleSave();
  }
  // Stores now and resolves once stored.
  const flush = () => {
    scheduleSave.flush();
    return saver.flush();
  };

  const toolbar = el('div', { class: 'toolbar', 'data-role': 'toolbar' }, [
    ...BLOCKS.map(([tag, label]) => tool(label, () => command('formatBlock', `<${tag}>`), tag, { title: t(`editor.${tag}`) })),
    tool('B', () => command('bold'), 'bold', { title: t('editor.bold') }),
    tool('I', () => command('italic'), 'italic', { title: t('editor.italic') }),
    tool('•', () => command('insertUnorderedList'), 'ul', { title: t('editor.bullets') }),
    tool('1.', () => command('insertOrderedList'), 'ol', { title: t('editor.numbers') }),
    tool('☑', () => insertChecklist(), 'todo', { title: t('editor.checklist') }),
    tool(t('editor.linkShort'), () => { linkInput.hidden = false; linkInput.value = ''; linkInput.focus(); }, 'link', { title: t('editor.link') }),
    tool(t('editor.imageShort'), () => imageInput.click(), 'image', { title: t('editor.image') }),
    linkInput, imageInput,
  ]);

  function insertChecklist() {
    restoreSelection();
    document.execCommand('insertHTML', false, '<ul data-todo=""><li data-done="false"><br></li></ul>');
    changed();
  }

  linkInput.addEventListener('keydown', (event) => {
    if (event.key === 'Escape') {
      linkInput.hidden = true;
      restoreSelection();
    } else if (event.key === 'Enter') {
      event.preventDefault();
      const href = linkInput.value.trim();
      linkInput.hidden = true;
      if (!href) return;
      const selection = savedRange && !savedRange.collapsed;
      if (selection) command('createLink', href);
      else command('insertHTML', sanitizedHtml(`<a href="${escapeHtml(href)}">${escapeHtml(href)}</a>`));
    }
  });
  imageInput.addEventListener('change', () => {
    const files = [...(imageInput.files ?? [])];
    imageInput.value = '';
    insertImages(files);
  });

  // Image files become data: URLs in the note (see paste.js); those too large are named.
  async function insertImages(files) {
    const { html, tooLarge } = await imagesHtml(files);
    if (html) command('insertHTML', sanitizedHtml(html));
    tellTooLarge(tooLarge);
  }
  function tellTooLarge(names) {
    if (names.length > 0) showNotice(t('note.imageTooLarge', { names: names.join(', '), mb: MAX_IMAGE_BYTES / 1024 / 1024 }), null);
  }

  body.addEventListener('input', () => {
    changed();
    if (body.querySelector('img[src^="blob:"]')) {
      keepBlobImages(body).then(({ changed: kept, tooLarge }) => {
        if (kept) changed();
        tellTooLarge(tooLarge);
      });
    }
  });
  body.addEventListener('keyup', keepSelection);
  body.addEventListener('mouseup', keepSelection);
  title.addEventListener('input', () => { hooks.changed({ ...note, title: title.value }); changed(); });
  notebook.addEventListener('change', changed);
  body.addEventListener('paste', (event) => {
    const images = imageFilesOf(event.clipboardData);
    if (event.clipboardData?.types?.includes('text/html')) {
      event.preventDefault();
      keepSelection();
      pastedHtml(event).then((html) => {
        if (html !== null) command('insertHTML', html);
      });
    } else if (images.length > 0) {
      // An image handed over as a file goes in as a data: URL. (WebKitGTK hands a screenshot over
      // as nothing and puts it in as a blob: URL itself; the input handler above keeps that one.)
      event.preventDefault();
      keepSelection();
      insertImages(images);
    }
  });
  // Image files dropped from the file manager land where they are dropped.
  body.addEventListener('dragover', (event) => {
    if (event.dataTransfer?.types?.includes('Files')) event.preventDefault();
  });
  body.addEventListener('drop', (event) => {
    const images = imageFilesOf(event.dataTransfer);
    const paths = images.length > 0 ? [] : droppedImagePaths(event.dataTransfer?.getData('text/uri-list'), event.dataTransfer?.getData('text/html'));
    if (images.length === 0 && paths.length === 0) return;
    event.preventDefault();
    const at = document.caretRangeFromPoint?.(event.clientX, event.clientY);
    if (at && body.contains(at.startContainer)) savedRange = at;
    if (images.length > 0) {
      insertImages(images);
      return;
    }
    fileImagesHtml(paths).then(({ html, left }) => {
      if (html) command('insertHTML', sanitizedHtml(html));
      tellTooLarge(left);
    });
  });
  // HTML dropped from elsewhere is pasted HTML too; a drag inside the editor stays the browser's.
  let draggingInside = false;
  body.addEventListener('dragstart', () => { draggingInside = true; });
  body.addEventListener('dragend', () => { draggingInside = false; });
  body.addEventListener('drop', (event) => {
    const html = event.dataTransfer?.getData('text/html');
    if (draggingInside || !html || event.defaultPrevented) return;
    event.preventDefault();
    const at = document.caretRangeFromPoint?.(event.clientX, event.clientY);
    if (at) savedRange = at;
    command('insertHTML', sanitizedHtml(html));
  });
  // Links open outside with Ctrl (or Cmd) and a click; a click on a checklist box ticks it.
  body.addEventListener('click', (event) => {
    const link = event.target.closest?.('a[href]');
    if (link && (event.ctrlKey || event.metaKey)) {
      event.preventDefault();
      openLink(link.getAttribute('href'));
      return;
    }
    const item = event.target.closest?.('ul[data-todo] > li');
    if (item && event.offsetX < 0) {
      item.dataset.done = item.dataset.done === 'true' ? 'false' : 'true';
      changed();
    }
  });

  const actions = el('div', { class: 'note-actions' }, [
    hooks.toggleFocus ? el('button', { type: 'button', 'data-action': 'focus', text: t('layout.focus'), onclick: hooks.toggleFocus }) : null,
    hooks.popout ? el('button', { type: 'button', 'data-action': 'popout', text: t('note.popout'), onclick: () => hooks.popout(note) }) : null,
    el('button', { type: 'button', 'data-action': 'export', text: t('note.export'), onclick: exportNote }),
    el('button', { type: 'button', 'data-action': 'delete', text: t('note.delete'), onclick: remove }),
  ]);
  view.replaceChildren(el('article', { class: 'note', 'data-note-id': id }, [
    el('div', { class: 'note-head' }, [title, notebook, actions]),
    el('div', { class: 'note-bar' }, [toolbar, state]), notice,
    recorderSlot, body,
    el('h4', { text: t('note.attachments') }), attachments,
  ]));

  async function exportNote() {
    scheduleSave.flush();
    const html = `<!doctype html><meta charset="utf-8"><title>${title.value.replace(/</g, '&lt;')}</title>\n<h1>${title.value.replace(/</g, '&lt;')}</h1>\n${body.innerHTML}\n`;
    try {
      const path = await exportToDownloads(exportName(title.value, t('notes.untitled')), html);
      state.textContent = t('note.exported', { path });
      notify(t('note.exportedTitle'), path);
    } catch (error) {
      state.textContent = t('note.exportFailed', { error: errorText(error) });
    }
  }

  // Delete moves the note to the trash, with what was typed last: it can be restored from there.
  async function remove() {
    await flush();
    try {
      const trashed = await server.trashNote(id);
      announceNote('trashed', trashed, source);
      hooks.closed(trashed);
    } catch (error) {
      state.textContent = errorText(error);
    }
  }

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

  // A saved recording adds a line after what the user wrote, saved with it at once.
  const own = {
    async append(html) {
      body.append(sanitizedFragment(html));
      await flush();
    },
  };
  openEditors.set(id, own);
  const stopSync = onNoteStored(source, (message) => {
    if (message.noteId === id) saver.remoteChange(message);
  });
  const onChanged = (event) => {
    if (event.detail?.noteId === id) showAttachments();
  };
  globalThis.addEventListener('quorix:note-changed', onChanged);
  const flushOnLeave = () => scheduleSave.flush();
  globalThis.addEventListener('pagehide', flushOnLeave);
  let unmountRecorder = () => {};
  if (note.notebook === MEETING_NOTEBOOK) {
    unmountRecorder = mountRecorderPanel(recorderSlot, id, { saveAttachment, noteSaved, popout: false });
  }
  showAttachments();
  // What was typed is stored before the window or the application goes.
  const release = holdUnsaved(flush);
  return {
    unmount() {
      release();
      scheduleSave.flush();
      if (openEditors.get(id) === own) openEditors.delete(id);
      globalThis.removeEventListener('quorix:note-changed', onChanged);
      globalThis.removeEventListener('pagehide', flushOnLeave);
      stopSync();
      unmountRecorder();
    },
    flush,
    focusBody() {
      body.focus();
    },
  };
}

// The caret as a count of characters from the start of the text, so it can stay in place when
// another window's text replaces the shown one. Null when the caret is elsewhere.
function caretOffset(root) {
  const selection = getSelection();
  if (selection.rangeCount === 0 || !root.contains(selection.anchorNode)) return null;
  const range = document.createRange();
  range.selectNodeContents(root);
  range.setEnd(selection.anchorNode, selection.anchorOffset);
  return range.toString().length;
}

function placeCaret(root, offset) {
  const walker = document.createTreeWalker(root, NodeFilter.SHOW_TEXT);
  let left = offset;
  for (let node = walker.nextNode(); node; node = walker.nextNode()) {
    if (left <= node.length) {
      getSelection().collapse(node, left);
      return;
    }
    left -= node.length;
  }
  getSelection().selectAllChildren(root);
  getSelection().collapseToEnd();
}
