// Notes as the layout groups them: notebooks, to-do lists and the lines of a note's text that a
// meeting recording adds.
import { escapeHtml } from './dom.js';
import { announceNote, changeNote, newSource } from './note-sync.js';
import { server } from './server.js';

export const MEETING_NOTEBOOK = 'meetings';
export const DEFAULT_NOTEBOOK = '';

// Notebook names of the notes, the default notebook first, then the others by name.
export function notebooksOf(notes) {
  const names = new Set([DEFAULT_NOTEBOOK]);
  for (const note of notes) names.add(note.notebook ?? DEFAULT_NOTEBOOK);
  return [...names].sort((a, b) => (a === DEFAULT_NOTEBOOK ? -1 : b === DEFAULT_NOTEBOOK ? 1 : a.localeCompare(b)));
}

// A to-do list is a note whose text holds a checklist.
export const TODO_BODY = '<ul data-todo=""><li data-done="false"><br></li></ul>';
export const isTodo = (note) => /<ul[^>]*\bdata-todo\b/.test(note.body ?? '');

// The checklist items of a to-do note's text (for the task view).
export function todoItems(body) {
  const template = document.createElement('template');
  template.innerHTML = body ?? '';
  return [...template.content.querySelectorAll('ul[data-todo] > li')].map((li, index) => ({
    index, text: li.textContent.trim(), done: li.dataset.done === 'true',
  }));
}

export function setTodoDone(body, index, done) {
  const template = document.createElement('template');
  template.innerHTML = body ?? '';
  const item = template.content.querySelectorAll('ul[data-todo] > li')[index];
  if (item) item.dataset.done = done ? 'true' : 'false';
  const holder = document.createElement('div');
  holder.append(template.content);
  return holder.innerHTML;
}

// This page's changes made without an editor (a recording's line, a ticked task).
export const pageSource = newSource();

// Editors open in this page, by note id: text added to a note goes through its editor, so the
// editor's own saves cannot drop it.
export const openEditors = new Map();

// A saved recording gets a line in the note's text that names the attachment.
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
  globalThis.dispatchEvent(new CustomEvent('quorix:note-changed', { detail: { noteId } }));
}

export const saveAttachment = (noteId, name, bytes, type) => server.uploadAttachment(noteId, name, bytes, type);
