// Notes in the shipped application under Xvfb, typed into as a user would (keys and clicks through
// xdotool): one note in two windows keeps both windows' words; a save the server cannot store is
// retried with the text kept; pasted and dropped images stay with the note across a restart and
// in the export; Delete moves a note to the trash, from which it comes back or is deleted for good
// with its attachments; the storage panel says what is true on Linux for mode "icloud".
// Runs its own Xvfb; needs QUORIX_APP (the executable). Screenshots go to QUORIX_SCREENSHOTS (a
// folder) when it is set. The failed-save test mounts a small
// tmpfs, so it wants root in a mount namespace of its own (CTest runs it through unshare).
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';
import { setTimeout as sleep } from 'node:timers/promises';
import { CASE_LIMIT, dataDir, EDITOR_READY, openFromList, pageSession, serverFetch, stopApp, WAIT_MS } from './app_runner.mjs';
import { connectPage } from './page_driver.mjs';
import { screenPointOf } from './x_input.mjs';


const suite = pageSession('notes');
const { x, newHome, launch } = suite;

// As the page asks: with this launch's key.
async function api(page, route, options) {
  const response = await serverFetch(page, route, options);
  return { status: response.status, body: await response.json() };
}

// Window "main" at the screen's origin, focused.
async function placeMain(running) {
  const id = (await x.windowNamed(running.child.pid, /^(Quorix|.* — Quorix)$/));
  x.run('xdotool', ['windowsize', id, '1280', '800', 'windowmove', id, '0', '0']);
  x.focus(id);
  await sleep(300);
  return id;
}

async function newNote(page) {
  await page.evaluate('document.querySelector("[data-action=new-note]").click()');
  return page.waitFor(EDITOR_READY, WAIT_MS, 'the editor');
}

// The caret at the end (or the start) of a page's note text, the page's window focused.
async function caretInBody(page, windowId, where = 'end') {
  x.focus(windowId);
  await page.evaluate(`(() => { const body = document.querySelector("[data-role=body]"); body.focus();
    getSelection().selectAllChildren(body); getSelection().${where === 'end' ? 'collapseToEnd' : 'collapseToStart'}(); })()`);
}

const bodyText = (page) => page.evaluate('document.querySelector("[data-role=body]").textContent');
const saveState = (page) => page.evaluate('document.querySelector("[data-role=save-state]").dataset.state');

async function waitForStored(page, noteId, test_, what) {
  for (let i = 0; i < 100; i++) {
    const { body } = await api(page, `/notes/${noteId}`);
    if (test_(body)) return body;
    await sleep(100);
  }
  assert.fail(`the note was not stored ${what}: ${JSON.stringify((await api(page, `/notes/${noteId}`)).body)}`);
}

// The local server the shell started: its child running quorix-server.js.
function serverPid(running) {
  const children = execFileSync('pgrep', ['-P', String(running.child.pid)], { encoding: 'utf8' }).trim().split('\n');
  const pid = children.find((child) => fs.readFileSync(`/proc/${child}/cmdline`, 'utf8').includes('quorix-server.js'));
  assert.ok(pid, 'no local server among the shell\'s children');
  return Number(pid);
}

test('one note in two windows: each shows the other\'s words at once, and edits made at the same time are both kept', CASE_LIMIT, async () => {
  const home = newHome('two-windows');
  const main = await launch(home);
  let popout;
  try {
    const mainWindow = await placeMain(main);
    const noteId = await newNote(main.page);
    await main.page.evaluate('document.querySelector("[data-role=title]").focus()');
    x.type('Shared');
    // The keys are the X server's: wait until the page has them before moving the caret.
    await main.page.waitFor('document.querySelector("[data-role=title]").value === "Shared"', 5000, 'the typed title');
    await caretInBody(main.page, mainWindow);
    x.type('first line');
    await waitForStored(main.page, noteId, (n) => n.title === 'Shared' && n.body.includes('first line'), 'with its first line');

    await main.page.evaluate('document.querySelector("[data-action=popout]").click()');
    popout = await connectPage(main.port, `#/popout/${noteId}`);
    await popout.waitFor('document.querySelector("[data-role=body]")?.textContent.includes("first line")', WAIT_MS, 'the pop-out editor');
    const popoutWindow = await (async () => {
      for (let i = 0; i < 100; i++) {
        const other = x.windowsOf(main.child.pid).find((id) => id !== mainWindow);
        if (other) return other;
        await sleep(100);
      }
      assert.fail('the pop-out window did not show');
    })();

    // Typed in the pop-out: window "main", still showing the note, shows the words without being asked.
    await caretInBody(popout, popoutWindow);
    x.type(' from the popout');
    await waitForStored(main.page, noteId, (n) => n.body.includes('first line from the popout'), 'with the pop-out\'s words');
    await main.page.waitFor('document.querySelector("[data-role=body]").textContent.includes("from the popout")', 5000, 'the pop-out\'s words in main');
    // And the other way round.
    await caretInBody(main.page, mainWindow);
    x.type(' and from main');
    await popout.waitFor('document.querySelector("[data-role=body]").textContent.endsWith("and from main")', 5000, 'main\'s words in the pop-out');
    await waitForStored(main.page, noteId, (n) => n.body.includes('from the popout and from main'), 'with both windows\' words');

    // Both windows rewrite the note before either save arrives (the server is held meanwhile):
    // the one stored second keeps its words as a copy beside the note, and says so.
    const server = serverPid(main);
    process.kill(server, 'SIGSTOP');
    try {
      await caretInBody(main.page, mainWindow);
      x.key('ctrl+a');
      x.type('alpha rewrite');
      await main.page.waitFor('document.querySelector("[data-role=body]").textContent === "alpha rewrite"', 5000, 'main rewritten');
      await caretInBody(popout, popoutWindow, 'start');
      x.type('beta ');
      await popout.waitFor('document.querySelector("[data-role=body]").textContent.startsWith("beta first line")', 5000, 'the pop-out rewritten');
      await main.page.waitFor('document.querySelector("[data-role=save-state]").dataset.state === "saving"', WAIT_MS, 'main\'s save on its way');
      await popout.waitFor('document.querySelector("[data-role=save-state]").dataset.state === "saving"', WAIT_MS, 'the pop-out\'s save on its way');
    } finally {
      process.kill(server, 'SIGCONT');
    }
    const notice = await Promise.any([main.page, popout].map((page) => page.waitFor(
      '!document.querySelector("[data-role=note-notice]").hidden && document.querySelector("[data-role=note-notice]").textContent', WAIT_MS, 'the conflict notice')));
    const notes = await (async () => {
      for (let i = 0; i < 50; i++) {
        const list = (await api(main.page, '/notes?body=1')).body;
        if (list.length === 2) return list;
        await sleep(100);
      }
      return (await api(main.page, '/notes?body=1')).body;
    })();
    x.screenshot('notes-01-conflict-copy');
    assert.equal(notes.length, 2, JSON.stringify(notes));
    const copy = notes.find((n) => n.id !== noteId);
    const stored = notes.find((n) => n.id === noteId);
    const texts = [stored.body, copy.body].join('\n');
    assert.match(texts, /alpha rewrite/);
    assert.match(texts, /beta first line from the popout and from main/);
    assert.ok(copy.title.startsWith('Shared') && copy.title !== 'Shared', copy.title);
    assert.ok(notice.includes(copy.title), notice);
    // Both windows show the note as stored.
    for (const page of [main.page, popout]) {
      await page.waitFor(`document.querySelector("[data-role=body]").innerHTML === ${JSON.stringify(stored.body)}`, 5000, 'the stored note shown');
    }
  } finally {
    popout?.close();
    await stopApp(main);
  }
});

test('a save the disk cannot take keeps the text, says so, and is stored once there is room', CASE_LIMIT, async () => {
  const home = newHome('disk-full');
  const data = dataDir(home);
  fs.mkdirSync(data, { recursive: true });
  execFileSync('mount', ['-t', 'tmpfs', '-o', 'size=8m', 'tmpfs', data]);
  const app = await launch(home);
  const filler = path.join(data, 'filler');
  try {
    const mainWindow = await placeMain(app);
    const noteId = await newNote(app.page);
    await caretInBody(app.page, mainWindow);
    x.type('kept before');
    await waitForStored(app.page, noteId, (n) => n.body.includes('kept before'), 'before the disk filled');

    // The disk fills up.
    const block = Buffer.alloc(64 * 1024, 1);
    const fd = fs.openSync(filler, 'w');
    try {
      for (;;) fs.writeSync(fd, block);
    } catch (error) {
      assert.equal(error.code, 'ENOSPC');
    } finally {
      fs.closeSync(fd);
    }
    await caretInBody(app.page, mainWindow);
    x.type(' and after');
    await app.page.waitFor('document.querySelector("[data-role=save-state]").dataset.state === "retrying"', WAIT_MS, 'the failed save');
    x.screenshot('notes-02-save-retrying');
    const said = await app.page.evaluate('document.querySelector("[data-role=save-state]").textContent');
    assert.match(said, /trying again|重试/, said);
    assert.match(await bodyText(app.page), /kept before and after/);
    assert.doesNotMatch((await api(app.page, `/notes/${noteId}`)).body.body, /and after/);

    fs.rmSync(filler);
    await app.page.waitFor('document.querySelector("[data-role=save-state]").dataset.state === "saved"', 20000, 'the save once there is room');
    await waitForStored(app.page, noteId, (n) => n.body.includes('kept before and after'), 'after the disk had room');
  } finally {
    await stopApp(app);
    fs.rmSync(filler, { force: true });
    execFileSync('umount', ['-l', data]);
  }
});

test('pasted and dropped images are stored with the note and survive a restart and the export', CASE_LIMIT, async () => {
  const home = newHome('images');
  const pictures = path.join(home, 'Pictures');
  fs.mkdirSync(pictures);
  const shot = path.join(pictures, 'shot.png');
  const dropped = path.join(pictures, 'dropped.jpg');
  execFileSync('ffmpeg', ['-loglevel', 'error', '-y', '-f', 'lavfi', '-i', 'color=c=blue:s=40x30', '-frames:v', '1', shot]);
  execFileSync('ffmpeg', ['-loglevel', 'error', '-y', '-f', 'lavfi', '-i', 'color=c=green:s=30x20', '-frames:v', '1', dropped]);
  let app = await launch(home);
  let owner;
  let dragger;
  try {
    const mainWindow = await placeMain(app);
    const noteId = await newNote(app.page);
    await app.page.evaluate('document.querySelector("[data-role=title]").focus()');
    x.type('Pictures');
    await app.page.waitFor('document.querySelector("[data-role=title]").value === "Pictures"', 5000, 'the typed title');
    // A screenshot on the clipboard: an image and nothing else.
    owner = spawn('xclip', ['-quiet', '-selection', 'clipboard', '-t', 'image/png', '-i', shot],
                  { env: suite.displayEnv(), stdio: 'ignore' });
    await sleep(300);
    x.click(...await screenPointOf(app.page, '[data-role=body]'));
    await app.page.waitFor('document.activeElement === document.querySelector("[data-role=body]")', 5000, 'the editor focused by the click');
    x.key('ctrl+v');
    await app.page.waitFor('document.querySelector("[data-role=body] img")?.getAttribute("src").startsWith("data:image/png;base64,")', WAIT_MS, 'the pasted image as a data: URL')
      .catch(async (error) => assert.fail(`${error.message}: ${(await app.page.evaluate('document.querySelector("[data-role=body]").innerHTML')).slice(0, 200)}`));

    // An image file dragged from a file manager's window onto the note's text.
    dragger = await x.dragFiles([dropped], app.page, '[data-role=body]');
    await app.page.waitFor('document.querySelectorAll("[data-role=body] img").length === 2', WAIT_MS, 'the dropped image')
      .catch(async (error) => assert.fail(`${error.message}: ${await app.page.evaluate('document.querySelector("[data-note-id]").textContent')}`));
    const sources = await app.page.evaluate('[...document.querySelectorAll("[data-role=body] img")].map((i) => i.getAttribute("src"))');
    assert.ok(sources.includes(`data:image/jpeg;base64,${fs.readFileSync(dropped).toString('base64')}`), 'the dropped file\'s bytes');

    await waitForStored(app.page, noteId, (n) => (n.body.match(/<img src="data:image\/(png|jpeg);base64,/g) ?? []).length === 2, 'with both images');
    await app.page.waitFor('document.querySelector("[data-role=save-state]").dataset.state === "saved"', 5000, 'saved');

    // After a restart the note shows both images, decoded.
    await stopApp(app);
    app = await launch(home);
    await openFromList(app.page, noteId);
    await app.page.waitFor('[...document.querySelectorAll("[data-role=body] img")].filter((i) => i.complete && i.naturalWidth > 0).length === 2', WAIT_MS, 'the images after the restart');
    x.screenshot('notes-03-images-after-restart');
    const sizes = await app.page.evaluate('[...document.querySelectorAll("[data-role=body] img")].map((i) => `${i.naturalWidth}x${i.naturalHeight}`).sort()');
    assert.deepEqual(sizes, ['30x20', '40x30']);

    // The export is one file that holds the images.
    await app.page.evaluate('document.querySelector("[data-action=export]").click()');
    const exported = path.join(home, 'Downloads', 'Pictures.html');
    await app.page.waitFor(`document.querySelector("[data-role=save-state]").textContent.includes(${JSON.stringify(exported)})`, WAIT_MS, 'the export');
    const html = fs.readFileSync(exported, 'utf8');
    assert.equal((html.match(/<img src="data:image\/(png|jpeg);base64,/g) ?? []).length, 2);
    assert.doesNotMatch(html, /blob:/);
  } finally {
    owner?.kill();
    dragger?.kill();
    await stopApp(app);
  }
});

test('Delete moves a note to the trash with its attachments; it can be restored, and emptying deletes it for good', CASE_LIMIT, async () => {
  const home = newHome('trash');
  const app = await launch(home);
  try {
    const mainWindow = await placeMain(app);
    const noteId = await newNote(app.page);
    await caretInBody(app.page, mainWindow);
    x.type('do not lose me');
    await waitForStored(app.page, noteId, (n) => n.body.includes('do not lose me'), 'with its text');
    const upload = await api(app.page, `/notes/${noteId}/attachments?name=meeting-rec.m4a`, { method: 'POST', body: 'recorded sound' });
    assert.equal(upload.status, 201);
    const attachmentDir = path.join(dataDir(home), 'attachments', noteId);
    assert.equal(fs.readdirSync(attachmentDir).length, 1);

    const clickAction = async (selector) => x.click(...await screenPointOf(app.page, selector));
    await clickAction('[data-action=delete]');
    await app.page.waitFor(`!document.querySelector('[data-note="${noteId}"]') && document.querySelector("[data-action=undo-trash]")`, 5000, 'the note gone from the list');
    assert.equal(fs.readdirSync(attachmentDir).length, 1, 'the attachment stays while the note is in the trash');

    await clickAction('[data-view=trash]');
    await app.page.waitFor(`document.querySelector('[data-trashed="${noteId}"]')`, 5000, 'the note in the trash');
    x.screenshot('notes-04-trash');
    await clickAction(`[data-trashed="${noteId}"] [data-action=restore]`);
    await app.page.waitFor(`document.querySelector('[data-note="${noteId}"]') && document.querySelector("[data-role=body]")?.textContent === "do not lose me"`, 5000, 'the restored note');
    await app.page.waitFor(`document.querySelector('[data-attachment]')?.dataset.name === "meeting-rec.m4a"`, 5000, 'its attachment');

    // Deleted again, then the trash emptied (after the user confirms): gone with its files.
    await clickAction('[data-action=delete]');
    await app.page.waitFor(`!document.querySelector('[data-note="${noteId}"]')`, 5000, 'the note in the trash again');
    await clickAction('[data-view=trash]');
    await app.page.waitFor('document.querySelector("[data-action=empty-trash]")', 5000, 'the empty action');
    await clickAction('[data-action=empty-trash]');
    await app.page.waitFor('!document.querySelector("[data-role=trash-confirm]").hidden', 5000, 'the confirmation');
    assert.equal((await api(app.page, `/notes/${noteId}`)).status, 200, 'nothing is deleted before the user confirms');
    await clickAction('[data-choice=empty]');
    await app.page.waitFor('document.querySelector("[data-role=trash-none]")', 5000, 'the empty trash');
    assert.equal((await api(app.page, `/notes/${noteId}`)).status, 404);
    assert.equal(fs.existsSync(attachmentDir), false);
  } finally {
    await stopApp(app);
  }
});

test('in mode "icloud" the storage panel says the data stay in the local folder', CASE_LIMIT, async () => {
  const home = newHome('icloud');
  const app = await launch(home, { QUORIX_STORAGE_MODE: 'icloud' });
  try {
    await placeMain(app);
    await app.page.evaluate(`window.dispatchEvent(new CustomEvent('quorix:menu', { detail: 'open_settings' }))`);
    await app.page.waitFor('document.querySelector("[data-tab=storage]")', 5000, 'the settings');
    await app.page.evaluate('document.querySelector("[data-tab=storage]").click()');
    await app.page.waitFor('document.querySelector("[data-role=data-dir]").textContent.startsWith("/")', 5000, 'the data folder');
    x.screenshot('notes-05-storage-icloud');
    const mode = await app.page.evaluate('document.querySelector("[data-role=storage-mode]").textContent');
    assert.match(mode, /Linux/);
    assert.match(mode, /本地|local/i);
    assert.notEqual(mode, 'iCloud 存储');
    assert.notEqual(mode, 'iCloud storage');
    assert.equal(await app.page.evaluate('document.querySelector("[data-role=data-dir]").textContent'), dataDir(home));
  } finally {
    await stopApp(app);
  }
});
