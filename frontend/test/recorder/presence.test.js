// One recording per application: what a window hears of the holder's recording, what it answers,
// and which of the others' requests the holder carries out.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { RecordingPresence, STALE_MS } from '../../src/recorder/presence.js';

function window(pageId = 'here') {
  const clock = { ms: 1000 };
  const sent = [];
  const presence = new RecordingPresence({ send: (message) => sent.push(message), now: () => clock.ms, pageId });
  return { presence, sent, clock };
}

const state = (fields) => ({ kind: 'state', from: 'holder', sessionId: 'rec_1', noteId: 'n1', state: 'recording', elapsedMs: 2000, level: 0.5, ...fields });

test('the holder\'s recording as another window sees it: time runs only while it records, and it goes when stale or idle', () => {
  const { presence, clock } = window();
  assert.equal(presence.receive(state(), null), null);
  const remote = presence.remoteRecording();
  assert.deepEqual([remote.sessionId, remote.noteId, remote.state, remote.level, remote.remote], ['rec_1', 'n1', 'recording', 0.5, true]);
  clock.ms += 1500;
  assert.equal(remote.elapsedMs(), 3500);
  presence.receive(state({ state: 'paused', elapsedMs: 3600 }), null);
  clock.ms += 1000;
  assert.equal(presence.remoteRecording().elapsedMs(), 3600);

  // An idle word about another session leaves this one; its own idle word ends it.
  presence.receive(state({ sessionId: 'rec_other', state: 'idle' }), null);
  assert.equal(presence.remoteRecording()?.sessionId, 'rec_1');
  presence.receive(state({ state: 'idle' }), null);
  assert.equal(presence.remoteRecording(), null);

  // A holder not heard of for longer than STALE_MS is gone (its page died without a word).
  presence.receive(state(), null);
  clock.ms += STALE_MS;
  assert.ok(presence.remoteRecording());
  clock.ms += 1;
  assert.equal(presence.remoteRecording(), null);
});

test('what the holder carries out and answers; its own words and malformed ones are ignored', () => {
  const { presence, sent } = window();
  const local = { sessionId: 'rec_1', noteId: 'n1', state: 'recording', level: 0.25, elapsedMs: () => 42 };
  const control = (fields) => ({ kind: 'control', from: 'mini', action: 'pause', sessionId: 'rec_1', ...fields });
  const cases = [
    [control({}), local, 'pause'],
    [control({ action: 'resume' }), local, 'resume'],
    [control({ action: 'stop' }), local, 'stop'],
    [control({ action: 'discard' }), local, null],
    [control({ sessionId: 'rec_other' }), local, null],
    [control({}), null, null],
    [control({ from: 'here' }), local, null],
    [null, local, null],
    ['stop', local, null],
    [{ kind: 'state', from: 'mini', state: 'recording' }, local, null],
  ];
  for (const [message, held, expected] of cases) assert.equal(presence.receive(message, held), expected, JSON.stringify(message));
  assert.equal(presence.remoteRecording(), null, 'a state word without a session is not a recording');
  assert.deepEqual(sent, []);

  presence.receive({ kind: 'ask', from: 'mini' }, null);
  assert.deepEqual(sent, []);
  presence.receive({ kind: 'ask', from: 'mini' }, local);
  assert.deepEqual(sent, [{ kind: 'state', from: 'here', sessionId: 'rec_1', noteId: 'n1', state: 'recording', elapsedMs: 42, level: 0.25 }]);
});

test('finding the holder: the known one at once, else the first answer to the question, else null after the wait', async () => {
  const timers = { pending: new Map(), next: 1 };
  timers.setTimeout = (fn) => { timers.pending.set(timers.next, fn); return timers.next++; };
  timers.clearTimeout = (id) => timers.pending.delete(id);

  const { presence, sent } = window();
  const answered = presence.findHolder(500, timers);
  assert.deepEqual(sent, [{ kind: 'ask', from: 'here' }]);
  presence.receive(state(), null);
  assert.equal((await answered).sessionId, 'rec_1');
  assert.equal(timers.pending.size, 0, 'the wait ends with the answer');
  assert.equal((await presence.findHolder(500, timers)).sessionId, 'rec_1');
  assert.equal(sent.length, 1, 'a known holder is not asked for again');

  const lonely = window().presence;
  const unanswered = lonely.findHolder(500, timers);
  [...timers.pending.values()].forEach((fire) => fire());
  assert.equal(await unanswered, null);
});
