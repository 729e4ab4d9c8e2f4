// One note in several windows: every window that stores a note tells the others at once through
// the application event "quorix:note-stored"; a window whose edits crossed another window's keeps
// both, merged where one side only added at the end, else with its own version as a copy.
import { emit, listen } from '../shell/bridge.js';

export const NOTE_EVENT = 'quorix:note-stored';
// kind: "saved" (new text), "created", "trashed", "restored".
export const NOTE_EVENT_KINDS = ['saved', 'created', 'trashed', 'restored'];

// A name for this page's own events, so a window does not take its own save for another's.
export const newSource = () => `w${Math.random().toString(36).slice(2)}${Date.now().toString(36)}`;

export function announceNote(kind, note, source) {
  if (!note?.id) return Promise.resolve();
  return emit(NOTE_EVENT, { kind, noteId: note.id, revision: note.revision ?? null, source });
}

// handler({ kind, noteId, revision, source }) for every well-formed event of another source.
export function onNoteStored(source, handler, subscribe = listen) {
  return subscribe(NOTE_EVENT, (event) => {
    const message = event?.payload;
    if (!message || !NOTE_EVENT_KINDS.includes(message.kind) || typeof message.noteId !== 'string') return;
    if (message.source === source) return;
    handler(message);
  });
}

const FIELDS = ['title', 'notebook', 'body'];
export const sameFields = (a, b) => FIELDS.every((name) => a[name] === b[name]);

// The fields both windows meant, or null when they cannot both stand in one note.
// base: what this window last knew as stored; mine: what it shows now; theirs: what is stored now.
// All three in the form the editor gives them. A side that changed nothing takes the other side;
// text that one side only added at the end is added after the other side's text.
export function mergeFields(base, mine, theirs) {
  const merged = {};
  for (const name of FIELDS) {
    const [was, own, other] = [base[name], mine[name], theirs[name]];
    if (own === was || own === other) merged[name] = other;
    else if (other === was) merged[name] = own;
    else if (name === 'body' && other.startsWith(was)) merged[name] = own + other.slice(was.length);
    else if (name === 'body' && own.startsWith(was)) merged[name] = other + own.slice(was.length);
    else return null;
  }
  return merged;
}

// Read, change and store a note, again on the newer note when another window stored in between.
// change(note) gives the members to store. Answers the stored note.
export async function changeNote(server, id, change, attempts = 5) {
  for (let attempt = 1; ; attempt += 1) {
    const note = await server.getNote(id);
    try {
      return await server.updateNote(id, { ...change(note), revision: note.revision });
    } catch (error) {
      if (error?.status !== 409 || attempt >= attempts) throw error;
    }
  }
}
