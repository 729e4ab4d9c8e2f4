// Words typed a tenth of a second before the user leaves are in the note after every way out of
// the shipped application: the window's close button, Ctrl+W, Ctrl+Q, the menu's Quit item,
// SIGTERM as a desktop session sends it at logout, and the restart after the data folder moved
// (typed into a note's own window). Each is checked by starting the application again and
// opening the note, as the user would.
// Runs its own Xvfb (keys must reach only its windows); needs QUORIX_APP (the executable).
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import path from 'node:path';
import { test } from 'node:test';
import { setTimeout as sleep } from 'node:timers/promises';
import { CASE_LIMIT, openFromList, pageSession, READY, stopApp, WAIT_MS } from './app_runner.mjs';
import { connectPage } from './page_driver.mjs';

const CLOSE_WINDOW = new URL('../../support/close_window.py', import.meta.url).pathname;

const suite = pageSession('ways-out');
const { onDisplay } = suite;
const { type, key } = suite.x;
const startApp = (home) => suite.launch(home);
const xdotool = (...args) => execFileSync('xdotool', args, onDisplay()).trim();

// The X window of the application whose title is `title` (the main window's follows the note).
function windowTitled(app, title) {
  const ids = xdotool('search', '--onlyvisible', '--pid', String(app.child.pid)).split('\n');
  return ids.find((id) => xdotool('getwindowname', id) === title);
}

function focus(id) {
  xdotool('windowsize', id, '1100', '760', 'windowmove', id, '0', '0', 'windowfocus', '--sync', id);
}

// Puts the caret at the end of the note's text in the page, then types through the X server,
// and returns as soon as the page shows the last key (well inside the editor's save delay).
async function typeIntoBody(page, words) {
  await page.evaluate(`(() => { const body = document.querySelector("[data-role=body]"); body.focus();
    getSelection().selectAllChildren(body); getSelection().collapseToEnd(); })()`);
  type(words);
  const shown = `document.querySelector("[data-role=body]").textContent.endsWith(${JSON.stringify(words)})`;
  for (let i = 0; i < 250 && !(await page.evaluate(shown)); i++) await sleep(20);
}

async function newNote(app, title) {
  await app.page.evaluate('document.querySelector("[data-action=new-note]").click()');
  const noteId = await app.page.waitFor('document.querySelector("[data-note-id] [data-role=title]") && document.querySelector("[data-note-id]").dataset.noteId',
                                        WAIT_MS, 'the editor');
  await app.page.evaluate('document.querySelector("[data-role=title]").focus()');
  type(title);
  await app.page.waitFor(`document.querySelector("[data-role=title]").value === ${JSON.stringify(title)}`, 5000, 'the typed title');
  // The title is saved long before the words are typed.
  await app.page.waitFor('document.querySelector("article").parentNode.dataset.saved', 5000, 'the title to be saved');
  await waitForWindowTitle(app, `${title} — Quorix`);
  return noteId;
}

async function waitForWindowTitle(app, title) {
  for (let i = 0; i < 50; i++) {
    if (windowTitled(app, title)) return;
    await sleep(100);
  }
  throw new Error(`no window titled ${title}`);
}

// The text of the note once its editor shows it (empty when nothing was stored).
async function textOfNote(page, noteId) {
  const body = `document.querySelector('[data-note-id="${noteId}"] [data-role=body]')`;
  await page.waitFor(body, WAIT_MS, 'the note');
  return page.evaluate(`${body}.textContent`);
}

// The note's text as the editor shows it after the application started again.
async function noteText(home, noteId) {
  const app = await startApp(home);
  try {
    await openFromList(app.page, noteId);
    return await textOfNote(app.page, noteId);
  } finally {
    await stopApp(app);
  }
}

async function exitOf(app, limitMs = 15000) {
  return Promise.race([app.exited, sleep(limitMs).then(() => 'still running')]);
}

// The menubar from the keyboard: F10 opens the application's submenu at About; the next item
// is Quit. A short pause lets the menu open before the next key.
async function chooseQuitFromTheMenu() {
  for (const name of ['F10', 'Down', 'Return']) {
    key(name);
    await sleep(120);
  }
}

const ways = [
  { name: 'the window\'s close button', leave: (app, window) => execFileSync('python3', [CLOSE_WINDOW, window], onDisplay()) },
  { name: 'Ctrl+W', leave: () => key('ctrl+w') },
  { name: 'Ctrl+Q', leave: () => key('ctrl+q') },
  { name: 'the Quit menu item', leave: () => chooseQuitFromTheMenu() },
  { name: 'SIGTERM at logout', leave: (app) => process.kill(app.child.pid, 'SIGTERM') },
];

for (const way of ways) {
  test(`words typed 100 ms before ${way.name} are in the note afterwards`, CASE_LIMIT, async () => {
    const home = suite.newHome();
    const app = await startApp(home);
    const words = 'typed just before leaving';
    let noteId;
    try {
      noteId = await newNote(app, 'Leaving');
      const window = windowTitled(app, 'Leaving — Quorix');
      focus(window);
      await typeIntoBody(app.page, words);
      await sleep(100);
      await way.leave(app, window);
      const exit = await exitOf(app);
      assert.notEqual(exit, 'still running', `the application did not end after ${way.name}`);
      assert.deepEqual(exit, { code: 0, signal: null });
    } finally {
      await stopApp(app);
    }
    assert.equal(await noteText(home, noteId), words);
  });
}

test('words typed 100 ms before the data folder moves are in the note after the restart', CASE_LIMIT, async () => {
  const home = suite.newHome();
  const newFolder = path.join(suite.work, `moved-${path.basename(home)}`);
  const app = await startApp(home);
  const words = 'typed in its own window';
  try {
    const noteId = await newNote(app, 'Moving');
    await app.page.evaluate('document.querySelector("[data-action=popout]").click()');
    const popout = await connectPage(app.port, `#/popout/${encodeURIComponent(noteId)}`);
    await popout.waitFor('document.querySelector("[data-role=body]")', WAIT_MS, 'the note in its own window');
    await waitForWindowTitle(app, 'Moving');
    focus(windowTitled(app, 'Moving'));
    await typeIntoBody(popout, words);
    await sleep(100);
    // What the storage panel sends once the user has chosen the folder. A quick move may restart
    // the application before the inspector's answer leaves it: the exit below shows it was taken.
    await app.page.evaluate(`window.__QUORIX_IPC__.invoke("migrate_data_dir", { newDir: ${JSON.stringify(newFolder)}, mode: "auto" })`)
      .catch((error) => {
        if (!error.message.includes('the inspector connection closed')) throw error;
      });
    const exit = await exitOf(app, 30000);
    assert.deepEqual(exit, { code: 0, signal: null }, 'the first instance ended for the restart');
    popout.close();

    // The restarted application (the same inspector port) works on the new folder.
    const restarted = await connectPage(app.port, 'index.html', 30000);
    try {
      await restarted.waitFor(READY, 30000, 'the restarted page');
      assert.equal(await restarted.evaluate('window.__QUORIX_IPC__.invoke("get_current_data_dir")'), newFolder);
      await openFromList(restarted, noteId);
      assert.equal(await textOfNote(restarted, noteId), words);
    } finally {
      restarted.close();
    }
  } finally {
    await stopApp(app);
  }
});
