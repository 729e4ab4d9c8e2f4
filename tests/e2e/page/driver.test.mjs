// The page driver against the shipped application when the page does not answer: a promise that
// never settles and a web process stopped with its inspector socket still open each fail the
// call within its limit, naming what was asked and how long it waited, and the page answers
// again once its process runs on.
// Runs its own Xvfb; needs QUORIX_APP (the executable).
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { test } from 'node:test';
import { CASE_LIMIT, pageSession, stopApp } from './app_runner.mjs';

const suite = pageSession('driver');

// The web processes that render the application's pages: descendants of the shell (inside
// WebKit's sandbox).
function webProcesses(app) {
  const rows = execFileSync('ps', ['-e', '-o', 'pid=,ppid=,comm='], { encoding: 'utf8' }).trim().split('\n')
    .map((row) => row.trim().split(/\s+/));
  const ours = new Set([String(app.child.pid)]);
  for (let grown = true; grown;) {
    grown = false;
    for (const [pid, ppid] of rows) {
      if (ours.has(ppid) && !ours.has(pid)) grown = ours.add(pid);
    }
  }
  return rows.filter(([pid, , comm]) => ours.has(pid) && comm.startsWith('WebKitWebProces')).map(([pid]) => Number(pid));
}

test('a call the page never answers fails within its limit with the expression and the wait named', CASE_LIMIT, async () => {
  const app = await suite.launch(suite.newHome());
  try {
    const cases = [
      { what: 'a promise that never settles', run: () => app.page.evaluate('new Promise(() => {})', 2000),
        message: /did not answer Runtime\.awaitPromise for new Promise\(\(\) => \{\}\) within 2\.0 s/ },
      { what: 'a wait for what never comes', run: () => app.page.waitFor('document.querySelector("#never")', 2000, 'the missing element'),
        message: /timed out after [23]\.\d s waiting for the missing element \(last answer: null\)$/ },
      { what: 'a wait while the page shows a message',
        run: async () => {
          await app.page.evaluate(`(() => { const banner = document.querySelector('[data-role=banner]');
            banner.textContent = 'Could not reach the server'; banner.hidden = false; return true; })()`);
          return app.page.waitFor('document.querySelector("#never")', 2000, 'the missing element');
        },
        message: /waiting for the missing element \(last answer: null\); the page says: Could not reach the server$/ },
    ];
    for (const { what, run, message } of cases) {
      const started = Date.now();
      await assert.rejects(run(), message, what);
      assert.ok(Date.now() - started < 10000, `${what}: failed only after ${Date.now() - started} ms`);
    }
    // The page still answers after a call gave up on it.
    assert.equal(await app.page.evaluate('1 + 1'), 2);

    const stopped = webProcesses(app);
    assert.ok(stopped.length > 0, 'no web process under the shell');
    for (const pid of stopped) process.kill(pid, 'SIGSTOP');
    try {
      await assert.rejects(app.page.evaluate('document.title', 3000),
                           /the page did not answer Runtime\.evaluate for document\.title within 3\.0 s/);
      await assert.rejects(app.page.waitFor('document.title === "never"', 3000, 'a title'),
                           /timed out after \d+\.\d s waiting for a title \(last answer: the page did not answer/);
    } finally {
      for (const pid of stopped) process.kill(pid, 'SIGCONT');
    }
    assert.equal(await app.page.waitFor('1 + 1', 10000, 'the page to answer again'), 2);
  } finally {
    await stopApp(app);
  }
});
