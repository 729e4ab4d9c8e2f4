// One note in several windows: merging two windows' edits, stores on a newer note, and
// the note events of other windows.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { changeNote, mergeFields, onNoteStored } from '../../src/store/sync.js';
import { twoWindows } from '../../test-support/notes-server.js';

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

test('changeNote on a newer note, and the note events of other windows only', async () => {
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
