// Stores what one editor shows: on the revision it was made on, once at a time, again after a
// failure until it is stored; takes in what another window stored without dropping what this one
// typed. The editor's view stays outside: it is reached through the callbacks below.
import { isRetryable, retryDelayMs } from '../server/retry.js';
import { mergeFields, sameFields } from './sync.js';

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
  return new NoteSaver({ id, note, editor, server, announce, copyTitle, timers });
}

class NoteSaver {
  constructor({ id, note, editor, server, announce, copyTitle, timers }) {
    Object.assign(this, { id, editor, server, announce, copyTitle, timers });
    this.stored = note;
    this.base = editor.read();
    this.chain = Promise.resolve();
    this.retryTimer = null;
    this.attempt = 0;
    this.waiters = [];
  }

  dirty() {
    return !sameFields(this.editor.read(), this.base);
  }

  revision() {
    return this.stored.revision;
  }

  // Stores now; resolves once what the editor shows is stored (or was refused for good).
  flush() {
    this.timers.clearTimeout(this.retryTimer);
    this.retryTimer = null;
    const done = new Promise((resolve) => this.waiters.push(resolve));
    this.queue(() => this.store());
    return done;
  }

  // Another window stored the note (revision), or trashed or restored it.
  remoteChange(message) {
    if (message.kind === 'trashed') this.editor.report('trashed');
    if (typeof message.revision !== 'number' || message.revision <= this.stored.revision) return this.chain;
    return this.queue(async () => {
      try {
        await this.takeIn(await this.server.getNote(this.id));
      } catch (error) {
        this.retryLater(error);
        return;
      }
      if (this.dirty()) await this.store();
    });
  }

  settle() {
    const done = this.waiters;
    this.waiters = [];
    done.forEach((resolve) => resolve());
  }

  queue(work) {
    this.chain = this.chain.then(work).catch((error) => console.warn(`note ${this.id}: ${error?.message ?? error}`));
    return this.chain;
  }

  retryLater(error) {
    const delayMs = retryDelayMs(this.attempt);
    this.attempt += 1;
    this.editor.report('retrying', { error, delayMs });
    this.timers.clearTimeout(this.retryTimer);
    this.retryTimer = this.timers.setTimeout(() => {
      this.retryTimer = null;
      this.queue(() => this.store());
    }, delayMs);
  }

  // Shows a stored note as the new base: what the editor shows is stored from here on.
  showStored(theirs) {
    this.editor.show(theirs);
    this.stored = theirs;
    this.base = this.editor.read();
  }

  // The stored note another window made, taken in: shown as it is when this window changed
  // nothing; merged when both can stand; else this window's version becomes a copy beside it.
  async takeIn(theirs) {
    if (theirs.revision <= this.stored.revision) return;
    const mine = this.editor.read();
    if (sameFields(mine, this.base)) {
      this.showStored(theirs);
      this.editor.report('updated');
      return;
    }
    const merged = mergeFields(this.base, mine, this.editor.render(theirs));
    if (merged) {
      this.stored = theirs;
      this.base = this.editor.render(theirs);
      this.editor.show({ ...theirs, ...merged });
      return;
    }
    const copy = await this.keepAsCopy(mine);
    this.announce('created', copy);
    this.showStored(theirs);
    this.editor.report('conflict', { copy });
  }

  // The copy holds everything this window typed, also what is typed while it is made.
  async keepAsCopy(mine) {
    let copy = await this.server.createNote({ ...mine, title: this.copyTitle(mine.title) });
    for (let round = 0; round < MAX_ROUNDS && !sameFields(this.editor.read(), mine); round += 1) {
      const now = this.editor.read();
      copy = await this.server.updateNote(copy.id, { ...now, title: this.copyTitle(now.title), revision: copy.revision });
      Object.assign(mine, now);
    }
    return copy;
  }

  async store() {
    for (let round = 0; round < MAX_ROUNDS; round += 1) {
      const fields = this.editor.read();
      if (sameFields(fields, this.base)) {
        this.editor.report('saved', { note: this.stored });
        this.settle();
        return;
      }
      this.editor.report('saving');
      try {
        this.stored = await this.server.updateNote(this.id, { ...fields, revision: this.stored.revision });
      } catch (error) {
        if ((await this.afterFailure(error)) === 'again') continue;
        return;
      }
      this.base = fields;
      this.attempt = 0;
      this.announce('saved', this.stored);
      if (this.dirty()) {
        this.editor.report('editing');
      } else {
        this.editor.report('saved', { note: this.stored });
        this.settle();
      }
      return;
    }
    this.retryLater(new Error('the note keeps changing in another window'));
  }

  // A save refused because another window stored first: its note is taken in and the store
  // goes round "again". Any other failure is tried again later, or told when it is refused for
  // good (too large, gone): the text stays in the editor either way.
  async afterFailure(error) {
    if (error?.status === 409 && error.answer?.note) {
      try {
        await this.takeIn(error.answer.note);
        return 'again';
      } catch (copyError) {
        this.retryLater(copyError);
        return 'done';
      }
    }
    if (isRetryable(error)) {
      this.retryLater(error);
    } else {
      this.editor.report('failed', { error });
      this.settle();
    }
    return 'done';
  }
}
