// The page's way into the shell: commands, their logged form, events sent and listened to.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { emit, invoke, invokeLogged, listenWithShell } from '../../src/shell/bridge.js';
import { fakeBridge } from '../../test-support/fake-bridge.js';

// Runs `work` with console.warn caught; answers the warnings.
async function warningsOf(work) {
  const warned = [];
  const warn = console.warn;
  console.warn = (text) => warned.push(text);
  try {
    await work();
  } finally {
    console.warn = warn;
  }
  return warned;
}

test('commands: the shell\'s answer, its error text, and a clear text outside the shell', async (t) => {
  t.after(() => { delete globalThis.__QUORIX_IPC__; });
  await assert.rejects(invoke('get_server_access'), /^Error: get_server_access: not running in the desktop shell$/);
  fakeBridge({ get_storage_mode: 'local', migrate_data_dir: new Error('the folder is not empty') });
  assert.equal(await invoke('get_storage_mode'), 'local');
  await assert.rejects(invoke('migrate_data_dir', {}), /^Error: the folder is not empty$/);

  // The logged form answers undefined on failure, with one line that names the command.
  let answer;
  const warned = await warningsOf(async () => { answer = await invokeLogged('migrate_data_dir', { mode: 'auto' }); });
  assert.equal(answer, undefined);
  assert.deepEqual(warned, ['migrate_data_dir failed: the folder is not empty']);
  assert.equal(await invokeLogged('get_storage_mode'), 'local');
  const calls = [];
  assert.equal(await invokeLogged('x', { a: 1 }, async (...args) => { calls.push(args); return 7; }), 7);
  assert.deepEqual(calls, [['x', { a: 1 }]], 'a way of its own to the shell is used');
});

test('events sent: to every window when there is a bridge; a failure is a log line, never a rejection', async (t) => {
  t.after(() => { delete globalThis.__QUORIX_IPC__; });
  assert.equal(await emit('quorix:popout', { kind: 'ping' }), undefined, 'nothing to send to outside the shell');
  const bridge = fakeBridge();
  await emit('quorix:popout', { kind: 'ping' });
  assert.deepEqual(bridge.emitted, [['quorix:popout', { kind: 'ping' }]]);
  const cases = [
    ['a rejected emit', async () => { throw new Error('emit refused'); }],
    ['an emit that throws at once', () => { throw new Error('emit refused'); }],
  ];
  for (const [what, failing] of cases) {
    globalThis.__QUORIX_IPC__.emit = failing;
    const warned = await warningsOf(() => emit('quorix:note-stored', {}));
    assert.deepEqual(warned, ['quorix:note-stored failed: emit refused'], what);
  }
});

test('listening through the framework: its listener id, given back when refused or stopped', async (t) => {
  t.after(() => { delete globalThis.__QUORIX_IPC__; });
  await assert.rejects(listenWithShell('quorix:save-all', () => {}), /not running in the desktop shell/);

  const refused = fakeBridge({ 'plugin:event|listen': new Error('not allowed') });
  await assert.rejects(listenWithShell('quorix:save-all', () => {}), /not allowed/);
  assert.equal(refused.handlers.size, 0, 'the page keeps no listener the framework refused');

  const bridge = fakeBridge();
  const heard = [];
  const stop = await listenWithShell('quorix://close-requested', (event) => heard.push(event.payload));
  const [[id]] = [...bridge.handlers];
  assert.deepEqual(bridge.calls, [['plugin:event|listen', { event: 'quorix://close-requested', handler: id }]]);
  await bridge.dispatch('quorix://close-requested', 'now');
  assert.deepEqual(heard, ['now']);
  stop();
  await new Promise((resolve) => setImmediate(resolve));
  assert.equal(bridge.handlers.size, 0);
  assert.deepEqual(bridge.calls.at(-1), ['plugin:event|unlisten', { event: 'quorix://close-requested', eventId: id }]);
});
