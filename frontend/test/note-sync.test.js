import assert from 'node:assert/strict';
import { test } from 'node:test';
import { createNoteSaver } from '../src/app/note-saver.js';
import { changeNote, isRetryable, mergeFields, onNoteStored } from '../src/app/note-sync.js';
import { droppedImagePaths, fileImagesHtml, imageFilesOf, imagesHtml, keepBlobImages, MAX_IMAGE_BYTES } from '../src/app/paste.js';
import { storageModeText } from '../src/app/storage-settings.js';
import { translate } from '../src/i18n/i18n.js';

// The local server's note routes in memory, with the same revision rule: a save made on another
// revision than the stored one is refused with 409 and the stored note.
function memoryServer() {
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
function memoryEditor(note) {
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

function manualTimers() {
  let pending = [];
  return {
    setTimeout(run, ms) { const timer = { run, ms }; pending.push(timer); return timer; },
    clearTimeout(timer) { pending = pending.filter((p) => p !== timer); },
    delays: () => pending.map((p) => p.ms),
    runAll() { const due = pending; pending = []; due.forEach((p) => p.run()); },
  };
}

async function twoWindows(body = '<p>start</p>') {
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

const settled = () => new Promise((resolve) => setImmediate(resolve));

test('merging two windows\' edits: one-sided changes and additions at the end stand together', () => {
  const base = { title: 'T', notebook: '', body: '<p>a</p>' };
  const cases = [
    ['only theirs changed', { ...base }, { ...base, body: '<p>b</p>' }, { ...base, body: '<p>b</p>' }],
    ['only mine changed', { ...base, title: 'Mine' }, { ...base }, { ...base, title: 'Mine' }],
    ['different members', { ...base, title: 'Mine' }, { ...base, body: '<p>b</p>' }, { ...base, title: 'Mine', body: '<p>b</p>' }],
    ['the same change', { ...base, body: 'x' }, { ...base, body: 'x' }, { ...base, body: 'x' }],
    ['they added at the end', { ...base, body: '<p>A</p>' }, { ...base, body: '<p>a</p><p>🎙 rec</p>' },
     { ...base, body: '<p>A</p><p>🎙 rec</p>' }],
    ['I added at the end', { ...base, body: '<p>a</p><p>more</p>' }, { ...base, body: '<p>z</p>' },
     { ...base, body: '<p>z</p><p>more</p>' }],
    ['both added at the end', { ...base, body: '<p>a</p><p>mine</p>' }, { ...base, body: '<p>a</p><p>theirs</p>' },
     { ...base, body: '<p>a</p><p>mine</p><p>theirs</p>' }],
    ['both rewrote the text', { ...base, body: '<p>mine</p>' }, { ...base, body: '<p>theirs</p>' }, null],
    ['both renamed it', { ...base, title: 'M' }, { ...base, title: 'O' }, null],
  ];
  for (const [name, mine, theirs, want] of cases) assert.deepEqual(mergeFields(base, mine, theirs), want, name);
});

test('a window that typed nothing shows the other window\'s save; one that typed keeps both', async () => {
  const { server, note, a, b } = await twoWindows();
  a.editor.fields.body = '<p>from a</p>';
  await a.saver.flush();
  assert.equal(server.notes.get(note.id).body, '<p>from a</p>');
  // b learns of it through the event and shows it at once; it has nothing of its own to store.
  await b.saver.remoteChange({ kind: 'saved', noteId: note.id, revision: 2 });
  assert.equal(b.editor.fields.body, '<p>from a</p>');
  assert.deepEqual(b.editor.states, ['updated']);

  // Both rewrite the text before either learns of the other: the later save is refused, and its
  // version becomes a copy beside the note; the window then shows the stored note.
  a.editor.fields.body = '<p>a again</p>';
  b.editor.fields.body = '<p>b rewrote it</p>';
  await a.saver.flush();
  await b.saver.flush();
  assert.equal(server.notes.get(note.id).body, '<p>a again</p>');
  const copy = [...server.notes.values()].find((n) => n.id !== note.id);
  assert.deepEqual([copy.title, copy.body], ['Plan (copy)', '<p>b rewrote it</p>']);
  assert.equal(b.editor.fields.body, '<p>a again</p>');
  assert.ok(b.editor.states.includes('conflict:Plan (copy)'), JSON.stringify(b.editor.states));
});

test('a recording line added elsewhere merges with what this window typed meanwhile', async () => {
  const { server, note, a } = await twoWindows('<p>notes</p>');
  // Another window appends a line through the server, on the stored revision.
  const stored = await changeNote(server, note.id, (n) => ({ body: `${n.body}<p>🎙 meeting.m4a</p>` }));
  assert.equal(stored.revision, 2);
  a.editor.fields.body = '<p>notes, edited</p>';
  await a.saver.flush();
  assert.equal(server.notes.get(note.id).body, '<p>notes, edited</p><p>🎙 meeting.m4a</p>');
  assert.equal(a.editor.fields.body, '<p>notes, edited</p><p>🎙 meeting.m4a</p>');
  assert.equal(server.notes.size, 1, 'no copy when both can stand');
  assert.equal(a.editor.states.at(-1), 'saved');
});

test('a failed save keeps the text, says so and retries until stored; flush resolves only then', async () => {
  const { server, httpError, note, a } = await twoWindows();
  server.failures.push(httpError(507, 'No space left on device'), new TypeError('Load failed'));
  a.editor.fields.body = '<p>precious</p>';
  let flushed = false;
  a.saver.flush().then(() => { flushed = true; });
  await settled();
  assert.equal(a.editor.states.at(-1), 'retrying');
  assert.deepEqual(a.timers.delays(), [1000]);
  assert.equal(flushed, false);
  a.timers.runAll();
  await settled();
  assert.deepEqual(a.timers.delays(), [2000], 'the wait grows');
  assert.equal(a.editor.fields.body, '<p>precious</p>');
  a.timers.runAll();
  await settled();
  assert.equal(flushed, true);
  assert.equal(server.notes.get(note.id).body, '<p>precious</p>');
  assert.equal(a.editor.states.at(-1), 'saved');
  assert.deepEqual(['retrying', 'saving', 'retrying', 'saving', 'saved'], a.editor.states.slice(-5));

  // Refused for good (too large): said so, the text stays, and flush does not wait forever.
  server.failures.push(httpError(413, 'note too large'));
  a.editor.fields.body = '<p>huge</p>';
  await a.saver.flush();
  assert.equal(a.editor.states.at(-1), 'failed');
  assert.equal(a.editor.fields.body, '<p>huge</p>');
  assert.deepEqual(a.timers.delays(), []);
});

test('"saved" is shown only when what the editor shows is what is stored', async () => {
  const { server, note, a } = await twoWindows();
  a.editor.fields.body = '<p>one</p>';
  // The user types on while the save is on its way.
  const update = server.updateNote;
  server.updateNote = async (...args) => {
    const answer = await update(...args);
    a.editor.fields.body = '<p>one two</p>';
    return answer;
  };
  a.saver.flush();
  await settled();
  assert.equal(a.editor.states.at(-1), 'editing');
  server.updateNote = update;
  await a.saver.flush();
  assert.equal(a.editor.states.at(-1), 'saved');
  assert.equal(server.notes.get(note.id).body, '<p>one two</p>');
});

test('retry rules, changeNote on a newer note, and the note events of other windows only', async () => {
  const cases = [[undefined, true], [500, true], [507, true], [503, true], [429, true], [400, false], [404, false], [413, false], [428, false]];
  for (const [status, want] of cases) assert.equal(isRetryable(status === undefined ? new Error('x') : { status }), want, String(status));

  const { server, note } = await twoWindows('<ul data-todo=""><li>a</li></ul>');
  let first = true;
  const stored = await changeNote(server, note.id, (n) => {
    // Another window stores between this read and the write: the change is made again on its text.
    if (first) {
      first = false;
      server.notes.get(note.id).body += '<p>x</p>';
      server.notes.get(note.id).revision += 1;
    }
    return { body: `${n.body}!` };
  });
  assert.equal(stored.body, '<ul data-todo=""><li>a</li></ul><p>x</p>!');

  let handler;
  const seen = [];
  onNoteStored('me', (message) => seen.push(message.noteId), (name, h) => { handler = h; return () => {}; });
  for (const payload of [{ kind: 'saved', noteId: 'n_1', source: 'other' }, { kind: 'saved', noteId: 'n_2', source: 'me' },
    { kind: 'bogus', noteId: 'n_3' }, { kind: 'trashed', noteId: 4 }, null, { kind: 'trashed', noteId: 'n_5' }]) handler({ payload });
  assert.deepEqual(seen, ['n_1', 'n_5']);
});

test('image files of a paste or drop become data: URLs; other files and oversized images do not', async () => {
  const png = new File([Uint8Array.from([0x89, 0x50, 0x4e, 0x47])], 'shot.png', { type: 'image/png' });
  const text = new File(['hello'], 'a.txt', { type: 'text/plain' });
  const svg = new File(['<svg/>'], 'a.svg', { type: 'image/svg+xml' });
  const huge = new File([new Uint8Array(MAX_IMAGE_BYTES + 1)], 'huge.jpg', { type: 'image/jpeg' });
  const files = imageFilesOf({ files: [png, text, svg, huge] });
  assert.deepEqual(files.map((f) => f.name), ['shot.png', 'huge.jpg']);
  assert.deepEqual(imageFilesOf(null), []);
  const { html, tooLarge } = await imagesHtml(files);
  assert.equal(html, '<img src="data:image/png;base64,iVBORw==">');
  assert.deepEqual(tooLarge, ['huge.jpg']);
});

test('a file manager\'s drop: image files among the URI list and the link texts, each once', () => {
  const html = '<a style="x">file:///home/u/Pictures/a%20b.png</a><a>file:///home/u/notes.txt</a> file:///home/u/c.JPG';
  const cases = [
    ['', html, ['/home/u/Pictures/a b.png', '/home/u/c.JPG']],
    ['# comment\r\nfile:///tmp/x.gif\r\nfile:///tmp/y.pdf\r\nhttps://example.com/z.png', '', ['/tmp/x.gif']],
    ['file:///tmp/x.gif', '<a>file:///tmp/x.gif</a>', ['/tmp/x.gif']],
    ['', '<a>https://example.com/pic.png</a>', []],
    [undefined, undefined, []],
  ];
  for (const [list, markup, want] of cases) assert.deepEqual(droppedImagePaths(list, markup), want, `${list} ${markup}`);
});

test('dropped image files are read through the shell; unreadable and oversized ones are named', async () => {
  const answers = {
    '/p/ok.png': 'data:image/png;base64,AAAA',
    '/p/big.jpg': `data:image/jpeg;base64,${'A'.repeat((MAX_IMAGE_BYTES * 4) / 3 + 100)}`,
    '/p/not-image.png': 'data:text/html;base64,PHNjcmlwdD4=',
  };
  const call = async (name, { path }) => {
    assert.equal(name, 'read_local_image_file');
    if (!(path in answers)) throw new Error('No such file or directory');
    return answers[path];
  };
  const warn = console.warn;
  console.warn = () => {};
  try {
    const { html, left } = await fileImagesHtml(['/p/ok.png', '/p/gone.png', '/p/big.jpg', '/p/not-image.png'], call);
    assert.equal(html, '<img src="data:image/png;base64,AAAA">');
    assert.deepEqual(left, ['gone.png', 'big.jpg', 'not-image.png']);
  } finally {
    console.warn = warn;
  }
});

test('blob: images that WebKit put into the text become data: URLs; others are taken out', async () => {
  const image = (src, alt = null) => {
    const attributes = new Map([['src', src]]);
    if (alt) attributes.set('alt', alt);
    const node = { isConnected: true, getAttribute: (n) => attributes.get(n) ?? null, setAttribute: (n, v) => attributes.set(n, v),
                   remove: () => { node.isConnected = false; } };
    return node;
  };
  const images = [image('blob:quorix://localhost/1'), image('blob:quorix://localhost/2', 'huge'),
    image('blob:quorix://localhost/3'), image('blob:quorix://localhost/gone')];
  const blobs = {
    'blob:quorix://localhost/1': new Blob([Uint8Array.from([1, 2, 3])], { type: 'image/png' }),
    'blob:quorix://localhost/2': new Blob([new Uint8Array(MAX_IMAGE_BYTES + 1)], { type: 'image/png' }),
    'blob:quorix://localhost/3': new Blob(['<svg onload=alert(1)>'], { type: 'image/svg+xml' }),
  };
  const root = { querySelectorAll: () => images };
  const { changed, tooLarge } = await keepBlobImages(root, async (url) => {
    if (!(url in blobs)) throw new TypeError('Load failed');
    return blobs[url];
  });
  assert.equal(changed, true);
  assert.deepEqual(tooLarge, ['huge']);
  assert.equal(images[0].getAttribute('src'), 'data:image/png;base64,AQID');
  assert.deepEqual(images.map((i) => i.isConnected), [true, false, false, false]);
  assert.deepEqual(await keepBlobImages({ querySelectorAll: () => [] }), { changed: false, tooLarge: [] });
});

test('the storage mode as the panel says it: no iCloud on Linux', () => {
  const cases = [
    ['icloud', 'Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15', 'storage.icloudLinux'],
    ['icloud', 'Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7)', 'storage.icloud'],
    ['local', 'Mozilla/5.0 (X11; Linux x86_64)', 'storage.local'],
    ['', 'Mozilla/5.0 (X11; Linux x86_64)', 'storage.local'],
  ];
  for (const [mode, agent, key] of cases) assert.equal(storageModeText(mode, agent), translate('en-US', key), `${mode} ${agent}`);
});
