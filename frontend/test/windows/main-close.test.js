// The close of window "main": its own store, the pop-outs asked to close, a bounded wait.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { mainCloser } from '../../src/windows/main-close.js';

// A clock that moves only when the closer sleeps.
function closerWith(windows, closesAfterMs, saved = Promise.resolve()) {
  let clock = 0;
  const log = [];
  const open = new Set(windows);
  const asked = new Map();
  const requestClose = mainCloser({
    listLabels: async () => [...open].filter((label) => !(asked.has(label) && clock - asked.get(label) >= closesAfterMs(label))),
    askToClose: async (label) => { log.push(`ask ${label}`); asked.set(label, clock); },
    destroyMain: async () => log.push(`destroy at ${clock}`),
    // What main holds is stored at once; it may end after the pop-outs have gone.
    saveHere: async () => {
      log.push('save');
      await saved;
      log.push('saved');
    },
    sleep: async (ms) => { clock += ms; },
    now: () => clock,
  });
  return { requestClose, log };
}

test('close of main: what main holds is stored, pop-outs are asked to close, main is destroyed when they are gone or after 4 s', async () => {
  const none = closerWith(['main', 'meeting-n1'], () => 0);
  await none.requestClose();
  assert.deepEqual(none.log, ['save', 'saved', 'destroy at 0']);

  const closing = closerWith(['main', 'popout-a', 'popout-b'], (label) => (label === 'popout-a' ? 100 : 300));
  await closing.requestClose();
  assert.deepEqual(closing.log, ['save', 'saved', 'ask popout-a', 'ask popout-b', 'destroy at 300']);

  const stuck = closerWith(['main', 'popout-a'], () => Infinity);
  const first = stuck.requestClose();
  const second = stuck.requestClose();
  await Promise.all([first, second]);
  await stuck.requestClose();
  assert.deepEqual(stuck.log, ['save', 'saved', 'ask popout-a', 'destroy at 4000']);

  // A store still running when the pop-outs are gone is waited for (it is bounded itself).
  let store;
  const slow = closerWith(['main'], () => 0, new Promise((resolve) => { store = resolve; }));
  const closed = slow.requestClose();
  await new Promise((resolve) => setImmediate(resolve));
  assert.deepEqual(slow.log, ['save']);
  store();
  await closed;
  assert.deepEqual(slow.log, ['save', 'saved', 'destroy at 0']);
});
