// Stores what one editor shows: on the revision it was made on, once at a time, again after a
// failure until it is stored; takes in what another window stored without dropping what this one
// typed. The editor's view stays outside: it is reached through the callbacks below.
import { isRetryable, mergeFields, retryDelayMs, sameFields } from './note-sync.js';

// Stops merging and copying when other windows keep storing in between (they cannot for long).
const MAX_ROUNDS = 5;

// editor: {
//   read()          the fields the editor shows now ({ title, notebook, body })
//   show(note)      shows a stored note's fields in place of the current ones
//   render(note)    the fields as the editor would give them back after show(note)
//   report(state, detail)  "editing", "saving", "saved" ({ note: the stored note }),
//                   "retrying" ({ error, delayMs }),
//                   "failed" ({ error }), "updated" (another window's text is shown),
//                   "conflict" ({ copy }), "trashed"
// }
// server: { getNote, updateNote, createNote }; announce(kind, note); copyTitle(title) names the
// copy that keeps this window's version when both cannot stand in one note.
export function createNoteSaver({ id, note, editor, server, announce, copyTitle, timers = globalThis }) {
  let stored = note;
  let base = editor.read();
  let chain = Promise.resolve();
  let retryTimer = null;
  let attempt = 0;
  let waiters = [];

  const dirty = () => !sameFields(editor.read(), base);
  const settle = () => {
    const done = waiters;
    waiters = [];
    done.forEach((resolve) => resolve());
  };
  const queue = (work) => {
    chain = chain.then(work).catch((error) => console.warn(`note ${id}: ${error?.message ?? error}`));
    return chain;
  };

  function retryLater(error) {
    const delayMs = retryDelayMs(attempt);
    attempt += 1;
    editor.report('retrying', { error, delayMs });
    timers.clearTimeout(retryTimer);
    retryTimer = timers.setTimeout(() => {
      retryTimer = null;
      queue(store);
    }, delayMs);
  }

  // The stored note another window made, taken in: shown as it is when this window changed
  // nothing; merged when both can stand; else this window's version becomes a copy beside it.
  // Answers false when that could not be done now (it is tried again).
  async function takeIn(theirs) {
    if (theirs.revision <= stored.revision) return true;
    const mine = editor.read();
    if (sameFields(mine, base)) {
      editor.show(theirs);
      stored = theirs;
      base = editor.read();
      editor.report('updated');
      return true;
    }
    const merged = mergeFields(base, mine, editor.render(theirs));
    if (merged) {
      stored = theirs;
      base = editor.render(theirs);
      editor.show({ ...theirs, ...merged });
      return true;
    }
    // The copy holds everything this window typed, also what is typed while it is made.
    let copy = await server.createNote({ ...mine, title: copyTitle(mine.title) });
    for (let round = 0; round < MAX_ROUNDS && !sameFields(editor.read(), mine); round += 1) {
      const now = editor.read();
      copy = await server.updateNote(copy.id, { ...now, title: copyTitle(now.title), revision: copy.revision });
      Object.assign(mine, now);
    }
    announce('created', copy);
    editor.show(theirs);
    stored = theirs;
    base = editor.read();
    editor.report('conflict', { copy });
    return true;
  }

  async function store() {
    for (let round = 0; round < MAX_ROUNDS; round += 1) {
      const fields = editor.read();
      if (sameFields(fields, base)) {
        editor.report('saved', { note: stored });
        settle();
        return;
      }
      editor.report('saving');
      try {
        stored = await server.updateNote(id, { ...fields, revision: stored.revision });
        base = fields;
        attempt = 0;
        announce('saved', stored);
        if (!dirty()) {
          editor.report('saved', { note: stored });
          settle();
        } else {
          editor.report('editing');
        }
        return;
      } catch (error) {
        if (error?.status === 409 && error.answer?.note) {
          try {
            await takeIn(error.answer.note);
          } catch (copyError) {
            retryLater(copyError);
            return;
          }
          continue;
        }
        if (isRetryable(error)) {
          retryLater(error);
        } else {
          // Refused for good (too large, gone): the text stays in the editor, and the user is told.
          editor.report('failed', { error });
          settle();
        }
        return;
      }
    }
    retryLater(new Error('the note keeps changing in another window'));
  }

  return {
    // Stores now; resolves once what the editor shows is stored (or was refused for good).
    flush() {
      timers.clearTimeout(retryTimer);
      retryTimer = null;
      const done = new Promise((resolve) => waiters.push(resolve));
      queue(store);
      return done;
    },
    // Another window stored the note (revision), or trashed or restored it.
    remoteChange(message) {
      if (message.kind === 'trashed') editor.report('trashed');
      if (typeof message.revision !== 'number' || message.revision <= stored.revision) return chain;
      return queue(async () => {
        try {
          await takeIn(await server.getNote(id));
        } catch (error) {
          retryLater(error);
          return;
        }
        if (dirty()) await store();
      });
    },
    dirty,
    revision: () => stored.revision,
  };
}
