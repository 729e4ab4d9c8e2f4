// Two windows' editors on one note of an in-memory local server with the same revision rule,
// for the note saver's and the sync's tests.
import { createNoteSaver } from '../src/store/saver.js';

// The local server's note routes in memory, with the same revision rule: a save made on another
// revision than the stored one is refused with 409 and the stored note.
export function memoryServer() {
  const notes = new Map();
  let next = 1;
  const failures = [];
  const httpError = (status, message, answer) => Object.assign(new Error(message), { status, answer });
  const server = {
    notes,
    failures, // errors the next calls throw, in order
    calls: [],
    async getNote(id) {
      return { ...notes.get(id) };
    },
    async createNote(fields) {
      const note = { id: `n_${next++}`, title: '', notebook: '', body: '', ...fields, revision: 1 };
      notes.set(note.id, note);
      return { ...note };
    },
    async updateNote(id, { revision, ...fields }) {
      server.calls.push({ id, revision, ...fields });
      if (failures.length > 0) throw failures.shift();
      const note = notes.get(id);
      if (revision !== note.revision) throw httpError(409, 'note changed elsewhere', { note: { ...note } });
      Object.assign(note, fields, { revision: note.revision + 1 });
      return { ...note };
    },
  };
  return { server, httpError };
}

// What an editor shows, with the states it reported.
export function memoryEditor(note) {
  const editor = {
    fields: { title: note.title, notebook: note.notebook, body: note.body },
    states: [],
    read: () => ({ ...editor.fields }),
    render: (stored) => ({ title: stored.title, notebook: stored.notebook, body: stored.body }),
    show: (stored) => { editor.fields = editor.render(stored); },
    report: (state, detail) => editor.states.push(detail?.copy ? `${state}:${detail.copy.title}` : state),
  };
  return editor;
}

export function manualTimers() {
  let pending = [];
  return {
    setTimeout(run, ms) { const timer = { run, ms }; pending.push(timer); return timer; },
    clearTimeout(timer) { pending = pending.filter((p) => p !== timer); },
    delays: () => pending.map((p) => p.ms),
    runAll() { const due = pending; pending = []; due.forEach((p) => p.run()); },
  };
}

export async function twoWindows(body = '<p>start</p>') {
  const { server, httpError } = memoryServer();
  const note = await server.createNote({ title: 'Plan', body });
  const announced = [];
  const open = () => {
    const editor = memoryEditor(note);
    const timers = manualTimers();
    const saver = createNoteSaver({
      id: note.id, note: { ...note }, editor, server, timers,
      announce: (kind, stored) => announced.push([kind, stored.id, stored.revision]),
      copyTitle: (title) => `${title} (copy)`,
    });
    return { editor, saver, timers };
  };
  return { server, httpError, note, announced, a: open(), b: open() };
}

export const settled = () => new Promise((resolve) => setImmediate(resolve));
