// What one editor shows, stored on its revision beside other windows' saves, failures and retries.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { changeNote } from '../../src/store/sync.js';
import { settled, twoWindows } from '../../test-support/notes-server.js';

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

test('a conflict copy that cannot be made now keeps the text and is tried again', async () => {
  const { server, httpError, note, a, b } = await twoWindows();
  a.editor.fields.body = '<p>a rewrote it</p>';
  await a.saver.flush();
  b.editor.fields.body = '<p>b rewrote it</p>';
  const create = server.createNote;
  server.createNote = async () => { throw httpError(507, 'No space left on device'); };
  let flushed = false;
  b.saver.flush().then(() => { flushed = true; });
  await settled();
  assert.equal(b.editor.states.at(-1), 'retrying');
  assert.equal(b.editor.fields.body, '<p>b rewrote it</p>');
  assert.equal(flushed, false);
  server.createNote = create;
  b.timers.runAll();
  await settled();
  assert.equal(flushed, true);
  const copy = [...server.notes.values()].find((n) => n.id !== note.id);
  assert.equal(copy?.body, '<p>b rewrote it</p>');
  assert.equal(server.notes.get(note.id).body, '<p>a rewrote it</p>');
});
