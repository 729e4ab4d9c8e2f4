// Notes as the page groups and names them: notebooks, the title shown for a note, and this page's
// own mark on the changes it makes without an editor.
import { t } from '../i18n/i18n.js';
import { newSource } from './sync.js';

export const MEETING_NOTEBOOK = 'meetings';
export const DEFAULT_NOTEBOOK = '';

// Notebook names of the notes, the default notebook first, then the others by name.
export function notebooksOf(notes) {
  const names = new Set([DEFAULT_NOTEBOOK]);
  for (const note of notes) names.add(note.notebook ?? DEFAULT_NOTEBOOK);
  return [...names].sort((a, b) => (a === DEFAULT_NOTEBOOK ? -1 : b === DEFAULT_NOTEBOOK ? 1 : a.localeCompare(b)));
}

// The notebooks the side bar lists: those the server keeps (also empty ones) and those the notes
// name, each with the number of its notes as the page holds them now; ordered as notebooksOf.
export function notebookEntries(stored, notes) {
  const counts = new Map(notebooksOf(notes).map((name) => [name, 0]));
  for (const notebook of stored) if (!counts.has(notebook.name)) counts.set(notebook.name, 0);
  for (const note of notes) {
    const name = note.notebook ?? DEFAULT_NOTEBOOK;
    counts.set(name, counts.get(name) + 1);
  }
  return notebooksOf([...counts.keys()].map((notebook) => ({ notebook }))).map((name) => ({ name, count: counts.get(name) }));
}

// The default and the meetings notebook have names in the page's language.
export function notebookName(name) {
  if (name === DEFAULT_NOTEBOOK) return t('notes.defaultNotebook');
  if (name === MEETING_NOTEBOOK) return t('notes.meetingNotebook');
  return name;
}

export const noteTitle = (note) => note?.title || t('notes.untitled');

// This page's changes made without an editor (a recording's line, a ticked task).
export const pageSource = newSource();
