// The note editor: title, rich text (headings, lists, checklists, links, images) with a small
// toolbar, saved to the local server as the user types; the recorder in meeting notes.
import { t } from '../i18n/i18n.js';
import { mountRecorderPanel } from '../recorder/panel.js';
import { debounced } from './debounce.js';
import { el, escapeHtml } from './dom.js';
import { exportName, exportToDownloads } from './export.js';
import { openLink } from './links.js';
import { MEETING_NOTEBOOK, noteSaved, openEditors, saveAttachment } from './notes-model.js';
import { notify } from './notify.js';
import { pastedHtml } from './paste.js';
import { sanitizedFragment, sanitizedHtml } from './sanitize.js';
import { holdUnsaved } from './save-all.js';
import { server } from './server.js';
import { errorText } from './shell.js';

export const SAVE_DELAY_MS = 600;

const BLOCKS = [['h1', 'H1'], ['h2', 'H2'], ['p', '¶']];

// hooks: { changed(note), closed(), popout(note) | null, toggleFocus() | null }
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

  // Saving: the whole note, debounced while typing, at once when the editor closes.
  let saving = Promise.resolve();
  const save = async () => {
    const fields = { title: title.value, body: body.innerHTML, notebook: notebook.value.trim() };
    state.textContent = t('note.saving');
    saving = saving.then(async () => {
      try {
        note = await server.updateNote(id, fields);
        state.textContent = t('note.saved');
        view.dataset.saved = String(Date.now());
        hooks.changed(note);
      } catch (error) {
        state.textContent = t('notes.saveFailed', { error: errorText(error) });
      }
    });
    return saving;
  };
  const scheduleSave = debounced(save, SAVE_DELAY_MS);
  function changed() {
    state.textContent = t('note.editing');
    scheduleSave();
  }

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
    const file = imageInput.files?.[0];
    if (!file) return;
    const reader = new FileReader();
    reader.onload = () => command('insertImage', reader.result);
    reader.readAsDataURL(file);
    imageInput.value = '';
  });

  body.addEventListener('input', changed);
  body.addEventListener('keyup', keepSelection);
  body.addEventListener('mouseup', keepSelection);
  title.addEventListener('input', () => { hooks.changed({ ...note, title: title.value }); changed(); });
  notebook.addEventListener('change', changed);
  body.addEventListener('paste', (event) => {
    if (!event.clipboardData?.types?.includes('text/html')) return;
    event.preventDefault();
    keepSelection();
    pastedHtml(event).then((html) => {
      if (html !== null) command('insertHTML', html);
    });
  });
  // HTML dropped from elsewhere is pasted HTML too; a drag inside the editor stays the browser's.
  let draggingInside = false;
  body.addEventListener('dragstart', () => { draggingInside = true; });
  body.addEventListener('dragend', () => { draggingInside = false; });
  body.addEventListener('drop', (event) => {
    const html = event.dataTransfer?.getData('text/html');
    if (draggingInside || !html) return;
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
    el('div', { class: 'note-bar' }, [toolbar, state]),
    recorderSlot, body,
    el('h4', { text: t('note.attachments') }), attachments,
  ]));

  async function exportNote() {
    await scheduleSave.flush();
    const html = `<!doctype html><meta charset="utf-8"><title>${title.value.replace(/</g, '&lt;')}</title>\n<h1>${title.value.replace(/</g, '&lt;')}</h1>\n${body.innerHTML}\n`;
    try {
      const path = await exportToDownloads(exportName(title.value, t('notes.untitled')), html);
      state.textContent = t('note.exported', { path });
      notify(t('note.exportedTitle'), path);
    } catch (error) {
      state.textContent = t('note.exportFailed', { error: errorText(error) });
    }
  }

  async function remove() {
    scheduleSave.flush();
    await saving;
    try {
      await server.deleteNote(id);
      hooks.closed();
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
      scheduleSave();
      scheduleSave.flush();
      await saving;
    },
  };
  openEditors.set(id, own);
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
  // Stores what was typed and not saved yet, and resolves when it is stored.
  const flush = async () => {
    scheduleSave.flush();
    await saving;
  };
  // What was typed is stored before the window or the application goes.
  const release = holdUnsaved(flush);
  return {
    unmount() {
      release();
      scheduleSave.flush();
      if (openEditors.get(id) === own) openEditors.delete(id);
      globalThis.removeEventListener('quorix:note-changed', onChanged);
      globalThis.removeEventListener('pagehide', flushOnLeave);
      unmountRecorder();
    },
    flush,
    focusBody() {
      body.focus();
    },
  };
}
