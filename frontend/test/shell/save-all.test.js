// What a page holds is stored before its window or the application goes: every part's store
// runs, the wait is bounded, and the shell's request is answered with its round.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { answerSaveRequests, holdUnsaved, saveAll } from '../../src/shell/save-all.js';

test('every part stores; a failing one does not stop the others; a hanging one is waited for a bounded time', async () => {
  const stored = [];
  const releases = [
    holdUnsaved(async () => { await new Promise((resolve) => setTimeout(resolve, 5)); stored.push('note'); }),
    holdUnsaved(async () => { throw new Error('server gone'); }),
    holdUnsaved(() => { stored.push('recording'); }),
  ];
  assert.equal(await saveAll(1000), 'done');
  assert.deepEqual(stored.sort(), ['note', 'recording']);

  const hanging = holdUnsaved(() => new Promise(() => {}));
  const started = Date.now();
  assert.equal(await saveAll(30), 'timeout');
  assert.ok(Date.now() - started < 1000);
  hanging();
  for (const release of releases) release();
  stored.length = 0;
  assert.equal(await saveAll(1000), 'done');
  assert.deepEqual(stored, [], 'a released part is not stored again');
});

test('the shell\'s request is answered with its round once the page has stored', async () => {
  const log = [];
  let handler;
  await answerSaveRequests({
    listenWith: async (event, fn) => { log.push(`listen ${event}`); handler = fn; },
    call: async (name, args) => log.push(`${name} ${JSON.stringify(args)}`),
    save: async () => log.push('save'),
  });
  await handler({ event: 'quorix:save-all', payload: { round: 7 } });
  assert.deepEqual(log, ['listen quorix:save-all', 'save', 'save_all_done {"round":7}']);

  // A refused listener is no failure of the page: the shell then does not wait for it.
  await answerSaveRequests({ listenWith: async () => { throw new Error('not allowed'); } });
});
