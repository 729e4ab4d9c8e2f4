// Where the user was in the notes view (the open note and the list's notebook), kept in the
// page's storage so the next start comes back there. A note or notebook that is gone by then is
// not shown: the caller checks it against the notes it has.
export const LAST_NOTE_KEY = 'quorix.lastNote';
export const LAST_NOTEBOOK_KEY = 'quorix.lastNotebook';

export function lastPlace(storage = globalThis.localStorage) {
  const read = (key) => {
    try {
      return storage?.getItem(key) ?? null;
    } catch {
      return null;
    }
  };
  // A full or refused storage keeps the place for this session only.
  const write = (key, value) => {
    try {
      if (value === null) storage?.removeItem?.(key);
      else storage?.setItem(key, value);
    } catch {
      // nothing to keep it in
    }
  };
  return {
    note: () => read(LAST_NOTE_KEY),
    keepNote: (id) => write(LAST_NOTE_KEY, id),
    notebook: () => read(LAST_NOTEBOOK_KEY),
    keepNotebook: (name) => write(LAST_NOTEBOOK_KEY, name),
  };
}

// The remembered note when it is still among the notes, else none.
export function noteToReopen(remembered, notes) {
  return remembered !== null && notes.some((note) => note.id === remembered) ? remembered : null;
}
