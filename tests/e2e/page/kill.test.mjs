// The shipped application killed while the user types: words typed through xdotool, the shell
// SIGKILLed at a random moment 0 to 2 s after the typing began, then started again; 50 rounds.
// Every word that the page showed as saved must be in the note on the server afterwards.
// Runs its own Xvfb; needs QUORIX_APP (the executable). QUORIX_KILL_ROUNDS changes the count.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before, test } from 'node:test';
import { startApp, startDisplay, stopApp } from './app_runner.mjs';
import { screenPointOf, xInput } from './x_input.mjs';

const APP = process.env.QUORIX_APP;
const ROUNDS = Number(process.env.QUORIX_KILL_ROUNDS || 50);
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const ready = 'document.querySelector("[data-action=new-note]") && window.__QUORIX_API_BASE__ && document.querySelector("[data-role=banner]").hidden';

let display;
let home;
// The words the last killed page showed as saved.
let previous = null;

before(async () => {
  assert.ok(APP && fs.existsSync(APP), 'QUORIX_APP must name the built executable');
  display = await startDisplay();
  home = fs.mkdtempSync(path.join(os.tmpdir(), 'quorix-kill-e2e-'));
});

after(async () => {
  await display?.stop();
  if (home) fs.rmSync(home, { recursive: true, force: true, maxRetries: 10, retryDelay: 200 });
});

const wordsOf = (html) => html.replace(/<[^>]*>/g, ' ').split(/\s+/).filter(Boolean);

// Types the words one by one with short, uneven pauses between them (so saves fall between and
// during the keys), until stopped.
function typeWords(x, words) {
  let stopped = false;
  const done = (async () => {
    for (const word of words) {
      if (stopped) return;
      await new Promise((resolve) => {
        const child = spawn('xdotool', ['type', '--delay', '20', ` ${word}`], { env: { ...process.env, DISPLAY: display.display }, stdio: 'ignore' });
        child.on('exit', resolve);
        child.on('error', resolve);
      });
      await sleep(Math.random() * 700);
    }
  })();
  return { stop: () => { stopped = true; return done; } };
}

test(`words the page showed as saved survive the shell being killed (${ROUNDS} rounds)`, { timeout: 1_500_000 }, async () => {
  const x = xInput(display.display);
  const env = { DISPLAY: display.display, HOME: home };
  let noteId = null;
  let checkedWords = 0;
  for (let round = 1; round <= ROUNDS; round++) {
    const app = await startApp(APP, home, ready, env);
    let typing = null;
    try {
      const page = app.page;
      if (noteId === null) {
        await page.evaluate('document.querySelector("[data-action=new-note]").click()');
        noteId = await page.waitFor('document.querySelector("[data-note-id] [data-role=body]") && document.querySelector("[data-note-id]").dataset.noteId', 10000, 'the editor');
      } else {
        // What the last round's page showed as saved is on the server now.
        const base = await page.evaluate('window.__QUORIX_API_BASE__');
        const stored = await (await fetch(`${base}/api/notes/${noteId}`)).json();
        const have = new Set(wordsOf(stored.body));
        const lost = (previous ?? []).filter((word) => !have.has(word));
        assert.deepEqual(lost, [], `round ${round - 1}: words shown as saved are missing from ${JSON.stringify(stored.body)}`);
        await page.waitFor(`document.querySelector('[data-note="${noteId}"] button')`, 10000, 'the note in the list');
        await page.evaluate(`document.querySelector('[data-note="${noteId}"] button').click()`);
        await page.waitFor(`document.querySelector('[data-note-id="${noteId}"] [data-role=body]')`, 10000, 'the note');
      }
      const ids = x.windowsOf(app.child.pid);
      const main = ids.at(-1);
      x.run('xdotool', ['windowsize', main, '1280', '800', 'windowmove', main, '0', '0']);
      x.focus(main);
      await sleep(200);
      x.click(...await screenPointOf(page, '[data-role=body]'));
      await page.evaluate(`(() => { const body = document.querySelector("[data-role=body]"); body.focus();
        getSelection().selectAllChildren(body); getSelection().collapseToEnd(); })()`);

      const words = Array.from({ length: 12 }, (_, i) => `r${round}w${i}`);
      typing = typeWords(x, words);
      const killAt = Date.now() + Math.random() * 2000;
      let saved = null;
      while (Date.now() < killAt) {
        const seen = await page.evaluate(`(() => { const state = document.querySelector("[data-role=save-state]");
          return [state.dataset.state, state.textContent, document.querySelector("[data-role=body]").innerHTML]; })()`).catch(() => null);
        if (seen && seen[0] === 'saved') saved = wordsOf(seen[2]);
        await sleep(20);
      }
      app.child.kill('SIGKILL');
      await app.exited;
      await typing.stop();
      // The next round checks these against the server; the last round checks them below.
      previous = saved;
      checkedWords += saved?.length ?? 0;
    } finally {
      await typing?.stop();
      await stopApp(app);
    }
  }
  const last = await startApp(APP, home, ready, env);
  try {
    const base = await last.page.evaluate('window.__QUORIX_API_BASE__');
    const stored = await (await fetch(`${base}/api/notes/${noteId}`)).json();
    const have = new Set(wordsOf(stored.body));
    assert.deepEqual((previous ?? []).filter((word) => !have.has(word)), []);
    assert.ok(checkedWords > 0, 'no round saw a save before the kill');
  } finally {
    await stopApp(last);
  }
});
