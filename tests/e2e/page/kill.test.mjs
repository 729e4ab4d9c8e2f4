// The shipped application killed while the user types: words typed through xdotool, the shell
// SIGKILLed at a random moment 0 to 2 s later, then started again; 50 rounds.
// Every word that the page showed as saved must be in the note on the server afterwards.
// Runs its own Xvfb; needs QUORIX_APP (the executable). QUORIX_KILL_ROUNDS changes the count.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { test } from 'node:test';
import { setTimeout as sleep } from 'node:timers/promises';
import { EDITOR_READY, lastOutput, openFromList, pageSession, serverRequest, stopApp, WAIT_MS } from './app_runner.mjs';
import { screenPointOf } from './x_input.mjs';

const ROUNDS = Number(process.env.QUORIX_KILL_ROUNDS || 50);
// What the editor says when the note is saved, in either language.
const SAVED = ['Saved', '已保存'];

const suite = pageSession('kill');
let home;
// Every word a page showed as saved so far: the test only adds words, so each must stay.
const shownSaved = new Set();

suite.setUp(() => {
  home = suite.newHome();
});

// The words of a note's HTML: tags and the editor's non-breaking spaces separate them.
const wordsOf = (html) => html.replace(/<[^>]*>|&nbsp;/g, ' ').split(/\s+/).filter(Boolean);

// Types the words one by one with short, uneven pauses between them, so saves fall between them.
async function typeWords(words) {
  for (const word of words) {
    await new Promise((resolve) => {
      const child = spawn('xdotool', ['type', '--delay', '20', ` ${word}`], { env: suite.displayEnv(), stdio: 'ignore' });
      child.on('exit', resolve);
      child.on('error', resolve);
    });
    await sleep(Math.random() * 900);
  }
}

// All rounds are one case: a little inside CTest's TIMEOUT, so a hang still names the case.
test(`words the page showed as saved survive the shell being killed (${ROUNDS} rounds)`, { timeout: 1_400_000 }, async (t) => {
  const { x } = suite;
  let noteId = null;
  for (let round = 1; round <= ROUNDS; round++) {
    const app = await suite.launch(home).catch((error) => {
      throw new Error(`round ${round}: ${error.message}; the application's last lines:\n${lastOutput(home, 15)}`);
    });
    try {
      const page = app.page;
      if (noteId === null) {
        await page.evaluate('document.querySelector("[data-action=new-note]").click()');
        noteId = await page.waitFor(EDITOR_READY, WAIT_MS, 'the editor');
      } else {
        // What the last round's page showed as saved is on the server now.
        const stored = await serverRequest(page, `/notes/${noteId}`);
        const have = new Set(wordsOf(stored.body));
        const lost = [...shownSaved].filter((word) => !have.has(word));
        assert.deepEqual(lost, [], `after round ${round - 1}: words shown as saved are missing from ${JSON.stringify(stored.body)}`);
        await openFromList(page, noteId);
        await page.waitFor(`document.querySelector('[data-note-id="${noteId}"] [data-role=body]')`, WAIT_MS, 'the note');
      }
      const ids = x.windowsOf(app.child.pid);
      const main = ids.at(-1);
      x.run('xdotool', ['windowsize', main, '1280', '800', 'windowmove', main, '0', '0']);
      x.focus(main);
      await sleep(200);
      // The click reaches the page through the X server, later than the inspector's calls on a
      // loaded machine: the caret goes to the end once the page has seen the click, which moves it.
      await page.evaluate(`(window.bodyClicked = new Promise((resolve) => document.querySelector("[data-role=body]")
        .addEventListener("mousedown", () => resolve(true), { once: true })), true)`);
      x.click(...await screenPointOf(page, '[data-role=body]'));
      await page.evaluate('window.bodyClicked', WAIT_MS);
      await page.evaluate(`(() => { const body = document.querySelector("[data-role=body]"); body.focus();
        getSelection().selectAllChildren(body); getSelection().collapseToEnd(); })()`);

      // While the words are typed and until the kill, the page is watched: the words it shows
      // while it says "saved" are the ones that must survive.
      let watching = true;
      const watch = (async () => {
        while (watching) {
          const seen = await page.evaluate(`[document.querySelector("[data-role=save-state]").textContent,
            document.querySelector("[data-role=body]").innerHTML]`).catch(() => null);
          if (seen && SAVED.includes(seen[0])) wordsOf(seen[1]).forEach((word) => shownSaved.add(word));
          await sleep(20);
        }
      })();
      const words = Array.from({ length: 2 + Math.floor(Math.random() * 3) }, (_, i) => `r${round}w${i}`);
      await typeWords(words);
      await page.waitFor(`document.querySelector("[data-role=body]").textContent.includes(${JSON.stringify(words.at(-1))})`, 5000, 'the typed words');
      await sleep(Math.random() * 2000);
      app.child.kill('SIGKILL');
      await app.exited;
      watching = false;
      await watch;
    } finally {
      await stopApp(app);
    }
  }
  const last = await suite.launch(home);
  try {
    const stored = await serverRequest(last.page, `/notes/${noteId}`);
    const have = new Set(wordsOf(stored.body));
    assert.deepEqual([...shownSaved].filter((word) => !have.has(word)), []);
    // The rounds must have seen saves at all, or nothing was checked.
    assert.ok([...shownSaved].some((word) => /^r\d+w\d+$/.test(word)), 'no round saw a save before the kill');
    t.diagnostic(`${shownSaved.size} words shown as saved were found on the server`);
  } finally {
    await stopApp(last);
  }
});
