// A saved recording becomes an attachment of its note and a line in the note's text that names it.
import { escapeHtml } from '../common/dom.js';
import { server } from '../server/api.js';
import { pageSource } from './model.js';
import { openEditors } from './open-editors.js';
import { announceNote, changeNote } from './sync.js';

export const NOTE_CHANGED_EVENT = 'quorix:note-changed';

export async function noteSaved(noteId, attachment) {
  const line = `<p data-attachment="${escapeHtml(attachment.id)}">🎙 ${escapeHtml(attachment.name)}</p>`;
  const editor = openEditors.get(noteId);
  if (editor) {
    await editor.append(line);
  } else {
    // No editor here: the line goes after what is stored now, and windows showing the note take it in.
    const stored = await changeNote(server, noteId, (note) => ({ body: `${note.body}${line}` }));
    await announceNote('saved', stored, pageSource);
  }
  globalThis.dispatchEvent(new CustomEvent(NOTE_CHANGED_EVENT, { detail: { noteId } }));
}

export const saveAttachment = (noteId, name, bytes, type) => server.uploadAttachment(noteId, name, bytes, type);
