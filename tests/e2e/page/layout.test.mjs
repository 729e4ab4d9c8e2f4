// The shipped application under Xvfb: notes made and typed into as a user would (clicks through
// the page, keys through xdotool) are saved on the local server as the user types; the menu's
// events reach the layout; every main view renders; a note pop-out gives its note back, and
// closes with window "main" after saving what was typed in it. Screenshots of the views go to
// QUORIX_SCREENSHOTS (a folder) when it is set.
// Runs its own Xvfb (keys must reach only its windows); needs QUORIX_APP (the executable).
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before, test } from 'node:test';
import { startApp as start, startDisplay, stopApp } from './app_runner.mjs';
import { connectPage } from './page_driver.mjs';

const APP = process.env.QUORIX_APP;
const SHOTS = process.env.QUORIX_SCREENSHOTS;
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

let home;
let app;
let display;
const startApp = (binary, dir, readyWhen, env = {}) => start(binary, dir, readyWhen, { DISPLAY: display.display, ...env });
const onDisplay = () => ({ encoding: 'utf8', env: { ...process.env, DISPLAY: display.display } });

const ready = 'document.querySelector("[data-action=new-note]") && window.__QUORIX_API_BASE__ && document.querySelector("[data-role=banner]").hidden';

before(async () => {
  assert.ok(APP && fs.existsSync(APP), 'QUORIX_APP must name the built executable');
  home = fs.mkdtempSync(path.join(os.tmpdir(), 'quorix-layout-e2e-'));
  display = await startDisplay();
  app = await startApp(APP, home, ready);
});

after(async () => {
  if (app) await stopApp(app);
  await display?.stop();
  fs.rmSync(home, { recursive: true, force: true, maxRetries: 10, retryDelay: 200 });
});

function screenshot(name) {
  if (!SHOTS) return;
  fs.mkdirSync(SHOTS, { recursive: true });
  execFileSync('ffmpeg', ['-loglevel', 'error', '-y', '-f', 'x11grab', '-video_size', '1280x800', '-i', `${display.display}+0,0`,
                          '-frames:v', '1', path.join(SHOTS, `${name}.png`)]);
}

const api = async (route, options) => {
  const base = await app.page.evaluate('window.__QUORIX_API_BASE__');
  const response = await fetch(`${base}/api${route}`, options);
  return response.json();
};

// Keys go to the focused window through the X server, as a keyboard's would.
const type = (text) => execFileSync('xdotool', ['type', '--delay', '15', text], onDisplay());
const key = (...keys) => execFileSync('xdotool', ['key', ...keys], onDisplay());

async function activateWindow() {
  const ids = execFileSync('xdotool', ['search', '--pid', String(app.child.pid)], onDisplay()).trim().split('\n');
  for (const id of ids) {
    try {
      execFileSync('xdotool', ['windowsize', id, '1280', '800', 'windowmove', id, '0', '0', 'windowfocus', '--sync', id], onDisplay());
      return;
    } catch {
      // not a top-level window
    }
  }
}

test('a new note typed into is saved on the server as the user types', async () => {
  await activateWindow();
  await sleep(500);
  screenshot('01-notes-empty');
  await app.page.evaluate('document.querySelector("[data-action=new-note]").click()');
  const noteId = await app.page.waitFor('document.querySelector("[data-note-id] [data-role=title]") && document.querySelector("[data-note-id]").dataset.noteId', 10000, 'the editor');
  await app.page.evaluate('document.querySelector("[data-role=title]").focus()');
  type('Weekly plan');
  // The keys are the X server's: wait until the page has them before acting through the page.
  await app.page.waitFor('document.querySelector("[data-role=title]").value === "Weekly plan"', 5000, 'the typed title');
  await app.page.evaluate(`(() => { const body = document.querySelector("[data-role=body]"); body.focus();
    getSelection().selectAllChildren(body); getSelection().collapseToEnd(); })()`);
  type('Buy milk');
  key('Return');
  await app.page.waitFor('document.querySelector("[data-role=body]").textContent === "Buy milk" && document.querySelector("[data-role=body] div")', 5000, 'the typed line');
  // A heading from the toolbar, then more text in it.
  await app.page.evaluate('document.querySelector("[data-tool=h2]").click()');
  type('Later');
  await app.page.waitFor('document.querySelector("[data-role=save-state]").textContent && document.querySelector("article").parentNode.dataset.saved', 5000, 'a save');
  const saved = await (async () => {
    for (let i = 0; i < 50; i++) {
      const note = await api(`/notes/${noteId}`);
      if (note.body.includes('Later') && note.title === 'Weekly plan') return note;
      await sleep(200);
    }
    return api(`/notes/${noteId}`);
  })();
  assert.equal(saved.title, 'Weekly plan');
  assert.match(saved.body, /Buy milk/);
  assert.match(saved.body, /<h2>Later<\/h2>/);
  // No save button: the text reached the server without one.
  assert.equal(await app.page.evaluate('document.querySelector("[data-action=save]")'), null);
  // The list shows the title.
  await app.page.waitFor(`document.querySelector('[data-note="${noteId}"]')?.textContent.includes("Weekly plan")`, 5000, 'the title in the list');
  screenshot('02-note-editor');
});

const menu = (id) => app.page.evaluate(`window.dispatchEvent(new CustomEvent('quorix:menu', { detail: '${id}' }))`);

test('menu ids: new note, new to-do list in the task view, views, focus, settings', async () => {
  const before = (await api('/notes')).length;
  await menu('new_note');
  await app.page.waitFor('document.querySelector("[data-note-id] [data-role=title]") && document.querySelector("[data-role=title]").value === ""', 5000, 'a new note');
  assert.equal((await api('/notes')).length, before + 1);

  await menu('new_todo');
  await app.page.waitFor('document.querySelector("[data-role=tasks] [data-task-note]")', 5000, 'the task view');
  assert.equal(await app.page.evaluate('document.getElementById("root").dataset.view'), 'tasks');
  screenshot('03-tasks');

  await menu('goto_attach');
  await app.page.waitFor('document.querySelector("[data-role=attachments-view]")', 5000, 'the attachment view');
  screenshot('04-attachments');
  for (const [id, view] of [['goto_calendar', 'calendar'], ['goto_mail', 'mail']]) {
    await menu(id);
    await app.page.waitFor(`document.querySelector('[data-placeholder="${view}"]')`, 5000, view);
  }
  screenshot('05-calendar-placeholder');

  await menu('open_settings');
  await app.page.waitFor('document.querySelector("[data-role=settings]")?.dataset.tab === "general"', 5000, 'the settings');
  screenshot('06-settings');
  await app.page.evaluate('document.querySelector("[data-tab=storage]").click()');
  await app.page.waitFor('document.querySelector("[data-role=data-dir]").textContent.startsWith("/")', 5000, 'the data folder');
  const dir = await app.page.evaluate('document.querySelector("[data-role=data-dir]").textContent');
  assert.equal(dir, path.join(home, 'data', 'com.quorix.desktop'));
  screenshot('07-storage');
  await menu('about');
  await app.page.waitFor('document.querySelector("[data-role=settings]")?.dataset.tab === "about"', 5000, 'the about tab');

  await menu('goto_note');
  await app.page.waitFor('document.querySelector("[data-note-id]")', 5000, 'the note again');
  await menu('toggle_focus');
  assert.equal(await app.page.evaluate('document.getElementById("root").classList.contains("focus")'), true);
  await sleep(300);
  screenshot('08-focus');
  await menu('toggle_focus');
  assert.equal(await app.page.evaluate('document.getElementById("root").classList.contains("focus")'), false);

  // Ids that become events of their own, and ids that do nothing.
  const seen = await app.page.evaluate(`(() => {
    const seen = [];
    for (const name of ['quorix:open-pdf', 'quorix:open-ai', 'quorix:open-ocr', 'quorix:open-scan'])
      window.addEventListener(name, () => seen.push(name));
    for (const id of ['export_pdf', 'open_ai', 'open_ocr', 'open_scan', 'quit', 'NEW_NOTE', ''])
      window.dispatchEvent(new CustomEvent('quorix:menu', { detail: id }));
    return seen;
  })()`);
  assert.deepEqual(seen, ['quorix:open-pdf', 'quorix:open-ai', 'quorix:open-ocr', 'quorix:open-scan']);
  assert.equal((await api('/notes')).length, before + 2);
});

test('the language switch relabels the page', async () => {
  await menu('open_settings');
  await app.page.waitFor('document.querySelector("[data-role=language]")', 5000, 'the language choice');
  const other = await app.page.evaluate(`(() => { const s = document.querySelector("[data-role=language]");
    s.value = s.value === "zh-CN" ? "en-US" : "zh-CN"; s.dispatchEvent(new Event("change")); return s.value; })()`);
  await app.page.waitFor(`document.documentElement.lang === "${other}" && document.querySelector("[data-role=settings]")`, 5000, 'the new language');
  const label = await app.page.evaluate('document.querySelector("[data-view=notes]").textContent');
  assert.equal(label, other === 'zh-CN' ? '笔记' : 'Notes');
  assert.equal(await app.page.evaluate('localStorage.getItem("quorix_lang")'), other);
  screenshot('09-settings-other-language');
});

// Text typed into an editor as the browser's own input: the input event follows, as for keys.
const typeInto = (page, text) => page.evaluate(`(() => { const body = document.querySelector("[data-role=body]"); body.focus();
  getSelection().selectAllChildren(body); getSelection().collapseToEnd(); document.execCommand("insertText", false, ${JSON.stringify(text)}); })()`);

test('a pop-out gives its note back, and closes with window "main" after saving', async (t) => {
  const canOpen = await app.page.evaluate('window.__QUORIX_IPC__.invoke("plugin:window|get_all_windows").then(() => true, () => false)');
  if (!canOpen) {
    t.skip('the framework has no window commands in this build');
    return;
  }
  const popHome = fs.mkdtempSync(path.join(os.tmpdir(), 'quorix-popout-e2e-'));
  let main = await startApp(APP, popHome, ready);
  try {
    const page = main.page;
    await page.evaluate('document.querySelector("[data-action=new-note]").click()');
    const noteId = await page.waitFor('document.querySelector("[data-note-id] [data-role=body]") && document.querySelector("[data-note-id]").dataset.noteId', 10000, 'the editor');
    const openPopout = async () => {
      await page.evaluate('document.querySelector("[data-action=popout]").click()');
      const popout = await connectPage(main.port, `#/popout/${noteId}`);
      await popout.waitFor('document.querySelector("[data-role=body]")', 10000, 'the pop-out editor');
      return popout;
    };

    // Shown in main while open elsewhere: main offers to bring it back; the pop-out goes.
    let popout = await openPopout();
    const labels = await page.evaluate('window.__QUORIX_IPC__.invoke("plugin:window|get_all_windows")');
    assert.ok(labels.includes(`popout-${noteId}`), JSON.stringify(labels));
    await typeInto(popout, 'from the pop-out');
    await page.evaluate(`document.querySelector('[data-note="${noteId}"] button').click()`);
    await page.waitFor('document.querySelector("[data-role=popout-notice] button")', 5000, 'the notice');
    await page.evaluate('document.querySelector("[data-role=popout-notice] button").click()');
    await page.waitFor(`window.__QUORIX_IPC__.invoke("plugin:window|get_all_windows").then((l) => !l.includes("popout-${noteId}"))`, 5000, 'the pop-out to go');
    await page.waitFor('document.querySelector("[data-role=body]")?.textContent.includes("from the pop-out")', 5000, 'the text in main');
    popout.close();

    // Closing main: the pop-out saves what was just typed (before its own save was due), closes,
    // then main goes and the application ends.
    popout = await openPopout();
    await typeInto(popout, ' and the last words');
    const windows = execFileSync('xdotool', ['search', '--onlyvisible', '--pid', String(main.child.pid)], onDisplay()).trim().split('\n');
    const mainWindow = execFileSync('xdotool', ['search', '--onlyvisible', '--name', '^(Quorix|)$'], onDisplay()).trim().split('\n').find((w) => windows.includes(w));
    execFileSync('python3', [new URL('./close_window.py', import.meta.url).pathname, mainWindow ?? windows[0]], onDisplay());
    const exit = await Promise.race([main.exited, sleep(8000).then(() => 'still running')]);
    assert.deepEqual(exit, { code: 0, signal: null });
    popout.close();
    await stopApp(main);
    main = await startApp(APP, popHome, ready);
    const base = await main.page.evaluate('window.__QUORIX_API_BASE__');
    const note = await (await fetch(`${base}/api/notes/${noteId}`)).json();
    assert.match(note.body, /from the pop-out and the last words/);
  } finally {
    await stopApp(main);
    fs.rmSync(popHome, { recursive: true, force: true, maxRetries: 10, retryDelay: 200 });
  }
});

test('a local server that did not start is named in the page', async () => {
  const failHome = fs.mkdtempSync(path.join(os.tmpdir(), 'quorix-noserver-e2e-'));
  // No node on the search path (and none beside the executable in a build tree).
  fs.mkdirSync(path.join(failHome, 'bin'));
  const failed = await startApp(APP, failHome, 'document.querySelector("[data-action=new-note]")', { PATH: path.join(failHome, 'bin') });
  try {
    const text = await failed.page.waitFor('window.__QUORIX_SIDECAR_FAILED__ && !document.querySelector("[data-role=banner]").hidden && document.querySelector("[data-role=banner]").textContent', 10000, 'the failure');
    const reason = await failed.page.evaluate('window.__QUORIX_SIDECAR_FAILED__');
    assert.ok(text.includes(reason) && text.length > reason.length, text);
    screenshot('10-server-failed');
  } finally {
    await stopApp(failed);
    fs.rmSync(failHome, { recursive: true, force: true, maxRetries: 10, retryDelay: 200 });
  }
});
