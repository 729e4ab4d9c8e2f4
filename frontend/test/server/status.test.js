// What the shell tells the page about its local server.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { onServerWords, SERVER_WORDS, sidecarFailure, watchServer } from '../../src/server/status.js';
import { memoryStorage } from '../../test-support/memory-storage.js';

const settle = () => new Promise((resolve) => setImmediate(resolve));

test('the server start failure text: the global when it is a non-empty text, else the session copy', () => {
  const session = memoryStorage({ 'quorix.desktop.sidecarFailed': 'node missing' });
  const cases = [
    ['port range exhausted', session, 'port range exhausted'],
    ['  ', session, 'node missing'],
    [undefined, session, 'node missing'],
    [42, memoryStorage(), null],
    [undefined, { getItem() { throw new Error('denied'); } }, null],
  ];
  for (const [global, storage, expected] of cases) assert.equal(sidecarFailure(global, storage), expected);
});

test('the shell\'s words about its server: the three DOM events of window "main" and "server-ready" of every window', () => {
  const target = new EventTarget();
  const subscribed = [];
  const heard = [];
  const stop = watchServer((event) => heard.push(event?.type ?? event), {
    target,
    subscribe: (name, handler) => {
      subscribed.push(name);
      handler('server-ready');
      return () => subscribed.push(`stopped ${name}`);
    },
  });
  for (const name of [...SERVER_WORDS, 'quorix:menu', 'server-ready']) target.dispatchEvent(new Event(name));
  assert.deepEqual(heard, ['server-ready', 'quorix:api-base-changed', 'quorix:sidecar-failed', 'quorix:sidecar-recovered']);
  stop();
  for (const name of SERVER_WORDS) target.dispatchEvent(new Event(name));
  assert.equal(heard.length, 4, 'nothing is heard once stopped');
  assert.deepEqual(subscribed, ['server-ready', 'stopped server-ready']);
});

// A watch whose words the test says, and an attempt that the test lets finish.
function wordsAndAttempts() {
  let say = null;
  const runs = [];
  const watch = (onWord) => {
    say = onWord;
    return () => { say = null; };
  };
  const attempt = () => new Promise((resolve) => runs.push(resolve));
  return { watch, attempt, runs, say: () => say?.({ type: 'server-ready' }) };
}

test('an attempt runs at once and after each word; a word during a run brings one more run, never two at once', async () => {
  const { watch, attempt, runs, say } = wordsAndAttempts();
  const stop = onServerWords(attempt, watch);
  assert.equal(runs.length, 1, 'at once');
  // The server comes up while the first attempt is still failing: heard, and run once more after it.
  say();
  say();
  assert.equal(runs.length, 1, 'not while one runs');
  runs[0]();
  await settle();
  assert.equal(runs.length, 2, 'once more after it');
  runs[1]();
  await settle();
  assert.equal(runs.length, 2, 'then nothing without a word');
  say();
  assert.equal(runs.length, 3);
  runs[2]();
  await settle();
  stop();
  say();
  await settle();
  assert.equal(runs.length, 3, 'nothing once stopped');
});

test('a failing attempt is logged and the next word runs it again', async () => {
  const { watch, say } = wordsAndAttempts();
  let calls = 0;
  const warned = [];
  const warn = console.warn;
  console.warn = (text) => warned.push(text);
  try {
    onServerWords(async () => {
      calls += 1;
      throw new Error('Load failed');
    }, watch);
    await settle();
    say();
    await settle();
  } finally {
    console.warn = warn;
  }
  assert.equal(calls, 2);
  assert.equal(warned.length, 2);
  assert.match(warned[0], /Load failed/);
});
