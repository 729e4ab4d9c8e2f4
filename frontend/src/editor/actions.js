// The note's own buttons: focus mode and its own window (where the window offers them), export
// into Downloads, and delete (into the trash).
import { el } from '../common/dom.js';
import { errorText } from '../common/error-text.js';
import { t } from '../i18n/i18n.js';
import { pageSource } from '../store/model.js';
import { announceNote } from '../store/sync.js';
import { server } from '../server/api.js';
import { notify } from '../shell/notify.js';
import { exportName, exportToDownloads, noteHtml } from './export.js';

// editor: { id, note(), fields, status, flush(), flushTyping() } (see editor.js); hooks as there.
export function noteActions(editor, hooks) {
  return el('div', { class: 'note-actions' }, [
    hooks.toggleFocus ? el('button', { type: 'button', 'data-action': 'focus', text: t('layout.focus'), onclick: hooks.toggleFocus }) : null,
    hooks.popout ? el('button', { type: 'button', 'data-action': 'popout', text: t('note.popout'), onclick: () => hooks.popout(editor.note()) }) : null,
    el('button', { type: 'button', 'data-action': 'export', text: t('note.export'), onclick: () => exportNote(editor) }),
    el('button', { type: 'button', 'data-action': 'delete', text: t('note.delete'), onclick: () => trashNote(editor, hooks) }),
  ]);
}

async function exportNote({ fields, status, flushTyping }) {
  flushTyping();
  const html = noteHtml(fields.title.value, fields.body.innerHTML);
  try {
    const path = await exportToDownloads(exportName(fields.title.value, t('notes.untitled')), html);
    status.say(t('note.exported', { path }));
    notify(t('note.exportedTitle'), path);
  } catch (error) {
    status.say(t('note.exportFailed', { error: errorText(error) }));
  }
}

// Delete moves the note to the trash, with what was typed last: it can be restored from there.
async function trashNote({ id, status, flush }, hooks) {
  await flush();
  try {
    const trashed = await server.trashNote(id);
    announceNote('trashed', trashed, pageSource);
    hooks.closed(trashed);
  } catch (error) {
    status.say(errorText(error));
  }
}
