// The shipped application under Xvfb: notes made and typed into as a user would (clicks through
// the page, keys through xdotool) are saved on the local server as the user types; the menu's
// events reach the layout; every main view renders; a note pop-out gives its note back, and
// closes with window "main" after saving what was typed in it. Screenshots of the views go to
// QUORIX_SCREENSHOTS (a folder) when it is set.
// Runs its own Xvfb (keys must reach only its windows); needs QUORIX_APP (the executable).
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { test } from 'node:test';
import { setTimeout as sleep } from 'node:timers/promises';
import { CASE_LIMIT, EDITOR_READY, pageSession, READY as ready, serverRequest, stopApp, WAIT_MS } from './app_runner.mjs';
import { connectPage } from './page_driver.mjs';
import { screenPointOf } from './x_input.mjs';


const suite = pageSession('layout');
const { onDisplay, activateWindow: activate } = suite;
const { type, key, screenshot } = suite.x;
const startApp = (dir, readyWhen = ready, env = {}) => suite.launch(dir, env, readyWhen);
let home;
let app;

suite.setUp(async () => {
  home = suite.newHome();
  app = await startApp(home);
});

const api = (route, options) => serverRequest(app.page, route, options);
const activateWindow = () => activate(app);

test('a new note typed into is saved on the server as the user types', CASE_LIMIT, async () => {
  await activateWindow();
  await sleep(500);
  screenshot('01-notes-empty');
  await app.page.evaluate('document.querySelector("[data-action=new-note]").click()');
  const noteId = await app.page.waitFor('document.querySelector("[data-note-id] [data-role=title]") && document.querySelector("[data-note-id]").dataset.noteId', WAIT_MS, 'the editor');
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
  // The window's title, as the X server has it, follows the shown note.
  await waitForTitle(app, 'Weekly plan — Quorix');
  assert.equal(saved.title, 'Weekly plan');
  assert.match(saved.body, /Buy milk/);
  assert.match(saved.body, /<h2>Later<\/h2>/);
  // No save button: the text reached the server without one.
  assert.equal(await app.page.evaluate('document.querySelector("[data-action=save]")'), null);
  // The list shows the title.
  await app.page.waitFor(`document.querySelector('[data-note="${noteId}"]')?.textContent.includes("Weekly plan")`, 5000, 'the title in the list');
  screenshot('02-note-editor');
});

// The titles of the application's visible windows, read through the X server.
function windowTitles(running) {
  let ids;
  try {
    ids = execFileSync('xdotool', ['search', '--onlyvisible', '--pid', String(running.child.pid)], onDisplay()).trim().split('\n');
  } catch {
    return [];
  }
  return ids.map((id) => execFileSync('xprop', ['-id', id, '_NET_WM_NAME'], onDisplay()))
    .map((line) => /= "(.*)"$/m.exec(line)?.[1]).filter((title) => title !== undefined);
}

async function waitForTitle(running, title) {
  for (let i = 0; i < 50; i++) {
    if (windowTitles(running).includes(title)) return;
    await sleep(100);
  }
  assert.fail(`no window titled ${JSON.stringify(title)}: ${JSON.stringify(windowTitles(running))}`);
}

const menu = (id) => app.page.evaluate(`window.dispatchEvent(new CustomEvent('quorix:menu', { detail: '${id}' }))`);

test('menu ids: new note, new to-do list in the task view, views, focus, settings', CASE_LIMIT, async () => {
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
  await waitForTitle(app, 'Quorix');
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

// The menubar's strip at the top of the window, as raw pixels.
const menubarPixels = () => execFileSync('ffmpeg', ['-loglevel', 'error', '-f', 'x11grab', '-video_size', '1280x28',
  '-i', `${suite.display.display}+0,0`, '-frames:v', '1', '-f', 'rawvideo', '-pix_fmt', 'rgb24', '-'], { maxBuffer: 1 << 24 });

const noteCount = async () => (await api('/notes')).length;
async function waitForNoteCount(count) {
  for (let i = 0; i < 50 && (await noteCount()) !== count; i++) await sleep(100);
  assert.equal(await noteCount(), count);
}

test('Ctrl+N makes a note; the language switch relabels the page and the native menubar, whose keys still work', CASE_LIMIT, async () => {
  await activateWindow();
  const before = await noteCount();
  key('ctrl+n');
  await waitForNoteCount(before + 1);
  await app.page.waitFor('document.querySelector("[data-note-id] [data-role=title]")', 5000, 'the new note');

  await menu('open_settings');
  await app.page.waitFor('document.querySelector("[data-role=language]")', 5000, 'the language choice');
  await sleep(300);
  const menubarBefore = menubarPixels();
  assert.ok(menubarPixels().equals(menubarBefore), 'the menubar changes by itself');
  const other = await app.page.evaluate(`(() => { const s = document.querySelector("[data-role=language]");
    s.value = s.value === "zh-CN" ? "en-US" : "zh-CN"; s.dispatchEvent(new Event("change")); return s.value; })()`);
  await app.page.waitFor(`document.documentElement.lang === "${other}" && document.querySelector("[data-role=settings]")`, 5000, 'the new language');
  const label = await app.page.evaluate('document.querySelector("[data-view=notes]").textContent');
  assert.equal(label, other === 'zh-CN' ? '笔记' : 'Notes');
  assert.equal(await app.page.evaluate('localStorage.getItem("quorix_lang")'), other);
  screenshot('09-settings-other-language');
  // The captions of the native menubar are the toolkit's drawing: they changed when its pixels did.
  let changed = false;
  for (let i = 0; i < 30 && !changed; i++) {
    await sleep(100);
    changed = !menubarPixels().equals(menubarBefore);
  }
  assert.ok(changed, 'the menubar looks as it did before the switch');
  key('F10', 'Right');
  await sleep(400);
  screenshot('10-menubar-other-language');
  key('Escape', 'Escape');
  await sleep(200);

  // The menu's keys reach the page after the switch.
  key('ctrl+n');
  await waitForNoteCount(before + 2);
  key('ctrl+shift+3');
  await app.page.waitFor('document.getElementById("root").dataset.view === "tasks"', 5000, 'the task view from its key');
});

// Text typed into an editor as the browser's own input: the input event follows, as for keys.
const typeInto = (page, text) => page.evaluate(`(() => { const body = document.querySelector("[data-role=body]"); body.focus();
  getSelection().selectAllChildren(body); getSelection().collapseToEnd(); document.execCommand("insertText", false, ${JSON.stringify(text)}); })()`);

test('a pop-out gives its note back, and closes with window "main" after saving', CASE_LIMIT, async (t) => {
  const canOpen = await app.page.evaluate('window.__QUORIX_IPC__.invoke("plugin:window|get_all_windows").then(() => true, () => false)');
  if (!canOpen) {
    t.skip('the framework has no window commands in this build');
    return;
  }
  const popHome = fs.mkdtempSync(path.join(os.tmpdir(), 'quorix-popout-e2e-'));
  let main = await startApp(popHome);
  try {
    const page = main.page;
    await page.evaluate('document.querySelector("[data-action=new-note]").click()');
    const noteId = await page.waitFor(EDITOR_READY, WAIT_MS, 'the editor');
    const openPopout = async () => {
      await page.evaluate('document.querySelector("[data-action=popout]").click()');
      const popout = await connectPage(main.port, `#/popout/${noteId}`);
      await popout.waitFor('document.querySelector("[data-role=body]")', WAIT_MS, 'the pop-out editor');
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
    execFileSync('python3', [new URL('../../support/close_window.py', import.meta.url).pathname, mainWindow ?? windows[0]], onDisplay());
    const exit = await Promise.race([main.exited, sleep(8000).then(() => 'still running')]);
    assert.deepEqual(exit, { code: 0, signal: null });
    popout.close();
    await stopApp(main);
    main = await startApp(popHome);
    const note = await serverRequest(main.page, `/notes/${noteId}`);
    assert.match(note.body, /from the pop-out and the last words/);
  } finally {
    await stopApp(main);
    fs.rmSync(popHome, { recursive: true, force: true, maxRetries: 10, retryDelay: 200 });
  }
});

test('a local server that did not start is named in the page', CASE_LIMIT, async () => {
  const failHome = fs.mkdtempSync(path.join(os.tmpdir(), 'quorix-noserver-e2e-'));
  // No node on the search path (and none beside the executable in a build tree).
  fs.mkdirSync(path.join(failHome, 'bin'));
  const failed = await startApp(failHome, 'document.querySelector("[data-action=new-note]")', { PATH: path.join(failHome, 'bin') });
  try {
    const text = await failed.page.waitFor('window.__QUORIX_SIDECAR_FAILED__ && !document.querySelector("[data-role=banner]").hidden && document.querySelector("[data-role=banner]").textContent', WAIT_MS, 'the failure');
    const reason = await failed.page.evaluate('window.__QUORIX_SIDECAR_FAILED__');
    assert.ok(text.includes(reason) && text.length > reason.length, text);
    screenshot('11-server-failed');
  } finally {
    await stopApp(failed);
    fs.rmSync(failHome, { recursive: true, force: true, maxRetries: 10, retryDelay: 200 });
  }
});

const waitForSaved = async (page, noteId, text) => {
  for (let i = 0; i < 50; i++) {
    const note = await serverRequest(page, `/notes/${noteId}`);
    if (note.body?.includes(text)) return note;
    await sleep(200);
  }
  assert.fail(`the note ${noteId} was not saved with ${JSON.stringify(text)}`);
};

test('an auto migration chosen in the settings restarts the application into the new folder with the notes', CASE_LIMIT, async () => {
  const migrateHome = fs.mkdtempSync(path.join(os.tmpdir(), 'quorix-migrate-e2e-'));
  const target = path.join(migrateHome, 'moved');
  fs.mkdirSync(target);
  const first = await startApp(migrateHome);
  let page = first.page;
  try {
    await page.evaluate('document.querySelector("[data-action=new-note]").click()');
    const noteId = await page.waitFor(EDITOR_READY, WAIT_MS, 'the editor');
    await typeInto(page, 'kept across the move');
    await waitForSaved(page, noteId, 'kept across the move');

    await page.evaluate(`window.dispatchEvent(new CustomEvent('quorix:menu', { detail: 'open_settings' }))`);
    await page.waitFor('document.querySelector("[data-tab=storage]")', 5000, 'the settings');
    await page.evaluate('document.querySelector("[data-tab=storage]").click()');
    await page.waitFor('document.querySelector("[data-role=data-dir]").textContent.startsWith("/")', 5000, 'the data folder');
    await page.evaluate('document.querySelector("[data-action=move-data]").click()');
    // GTK's folder chooser: the folder's path typed into its location field, as a user may.
    let chooser;
    for (let i = 0; i < 50 && !chooser; i++) {
      await sleep(100);
      try {
        chooser = execFileSync('xdotool', ['search', '--onlyvisible', '--name', '选择新的数据文件夹|Choose the new data folder'], onDisplay()).trim().split('\n')[0];
      } catch {
        // not shown yet
      }
    }
    assert.ok(chooser, 'the folder chooser did not open');
    execFileSync('xdotool', ['windowfocus', '--sync', chooser], onDisplay());
    await sleep(300);
    screenshot('12-folder-chooser');
    key('ctrl+l');
    type(target);
    await sleep(300);
    key('Return');
    await page.waitFor('!document.querySelector("[data-role=migrate-confirm]").hidden', WAIT_MS, 'the confirmation');
    assert.ok((await page.evaluate('document.querySelector("[data-role=migrate-confirm]").textContent')).includes(target));
    screenshot('13-migrate-confirm');
    // Clicked a moment after the inspector's answer: the application may restart before a later
    // answer could leave it.
    await page.evaluate('void setTimeout(() => document.querySelector("[data-choice=auto]").click(), 100)');
    const exit = await Promise.race([first.exited, sleep(20000).then(() => 'still running')]);
    assert.deepEqual(exit, { code: 0, signal: null });
    page.close();

    // The new instance has this one's environment, so its inspector listens on the same port.
    page = await connectPage(first.port);
    await page.waitFor(ready, 30000, 'the restarted page');
    await page.evaluate(`window.dispatchEvent(new CustomEvent('quorix:menu', { detail: 'open_settings' }))`);
    await page.waitFor('document.querySelector("[data-tab=storage]")', 5000, 'the settings');
    await page.evaluate('document.querySelector("[data-tab=storage]").click()');
    await page.waitFor('document.querySelector("[data-role=data-dir]").textContent.startsWith("/")', 5000, 'the data folder');
    assert.equal((await page.evaluate('document.querySelector("[data-role=data-dir]").textContent')).replace(/\/+$/, ''), target);
    assert.equal(await page.evaluate('document.querySelector("[data-role=migrate-notice]").hidden'), false);
    assert.match(await page.evaluate('document.querySelector("[data-role=migrate-notice]").className'), /success/);
    screenshot('14-after-migration');
    await waitForSaved(page, noteId, 'kept across the move');
    assert.ok(fs.existsSync(path.join(target, 'quorix.db')));
    await page.waitFor(`document.querySelector('[data-note="${noteId}"]')`, 5000, 'the note in the list');
  } finally {
    page.close();
    // The restarted instance is in the first one's process group, which stopApp ends.
    await stopApp(first);
    fs.rmSync(migrateHome, { recursive: true, force: true, maxRetries: 10, retryDelay: 200 });
  }
});

test('pasted HTML with a local image shows the image as a data URL', CASE_LIMIT, async () => {
  const png = path.join(home, 'dot.png');
  execFileSync('ffmpeg', ['-loglevel', 'error', '-y', '-f', 'lavfi', '-i', 'color=c=red:s=24x16', '-frames:v', '1', png]);
  const htmlFile = path.join(home, 'copied.html');
  fs.writeFileSync(htmlFile, `<p>Look here</p><img src="file://${png}" alt="dot">`);
  // xclip owns the clipboard with an HTML flavour only, as a browser's copy would have it.
  const owner = spawn('xclip', ['-quiet', '-selection', 'clipboard', '-t', 'text/html', '-i', htmlFile],
                      { env: suite.displayEnv(), stdio: 'ignore' });
  try {
    await activateWindow();
    await app.page.evaluate('document.querySelector("[data-action=new-note]").click()');
    const noteId = await app.page.waitFor(EDITOR_READY, WAIT_MS, 'the editor');
    // A click into the editor, as the user's hand would: the window sits at the screen's origin,
    // with the menubar above the page.
    suite.x.click(...await screenPointOf(app.page, '[data-role=body]'));
    await app.page.waitFor('document.activeElement === document.querySelector("[data-role=body]")', 5000, 'the editor focused by the click');
    key('ctrl+v');
    const src = await app.page.waitFor('document.querySelector("[data-role=body] img")?.getAttribute("src")', WAIT_MS, 'the pasted image')
      .catch(async (error) => assert.fail(`${error.message}: ${await app.page.evaluate('document.querySelector("[data-role=body]").innerHTML')}`));
    assert.equal(src, `data:image/png;base64,${fs.readFileSync(png).toString('base64')}`);
    assert.match(await app.page.evaluate('document.querySelector("[data-role=body]").textContent'), /Look here/);
    await waitForSaved(app.page, noteId, 'data:image/png;base64,');
    screenshot('15-pasted-image');
  } finally {
    owner.kill();
  }
});
