// Editing and coming back, in the shipped application under Xvfb with a real window manager
// (openbox), keys and clicks through xdotool as a user gives them: Ctrl+Z, Ctrl+Shift+Z and Ctrl+Y
// in a note's text and title; Ctrl+N puts the cursor in the new note's title and Enter moves on
// into its text; the right-click menu of a note's text makes a link of the selected word; Escape
// leaves focus mode; the open note, the list's notebook and the window's size and place are there
// again after a restart (and a note deleted meanwhile is not); a dark desktop preference gives a
// dark page, also when it changes while the application runs.
// Needs QUORIX_APP (the executable); starts its own Xvfb, openbox and session bus.
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';
import { setTimeout as sleep } from 'node:timers/promises';
import { CASE_LIMIT, openFromList, pageSession, READY, serverRequest, stopApp, until, WAIT_MS } from './app_runner.mjs';

const FAKE_PORTAL = new URL('./fake_portal.py', import.meta.url).pathname;
const MAIN_TITLE = /^(Quorix|.* — Quorix)$/;

const suite = pageSession('edit-look', { windowManager: true });
const { x, newHome } = suite;
const launch = (home, env = {}) => suite.launch(home, { LANGUAGE: 'en_US', ...env });

// Window "main" with the focus; answers its X id.
async function focusMain(app) {
  const id = await x.windowNamed(app.child.pid, MAIN_TITLE);
  x.run('xdotool', ['windowactivate', '--sync', id]);
  await until('the main window to have the focus', () => x.run('xdotool', ['getactivewindow']).trim() === id);
  return id;
}

// The window's place and size as the X server has them (the client area, inside the frame).
function geometry(id) {
  const text = x.run('xdotool', ['getwindowgeometry', id]);
  const [, left, top] = /Position: (-?\d+),(-?\d+)/.exec(text);
  const [, width, height] = /Geometry: (\d+)x(\d+)/.exec(text);
  return { x: Number(left), y: Number(top), width: Number(width), height: Number(height) };
}

const active = (page) => page.evaluate('document.activeElement?.dataset.role ?? document.activeElement?.tagName');
const bodyText = (page) => page.evaluate('document.querySelector("[data-role=body]").textContent');
const titleText = (page) => page.evaluate('document.querySelector("[data-role=title]").value');
const openNoteId = (page) => page.evaluate('document.querySelector("[data-note-id]")?.dataset.noteId ?? null');

// Ctrl+N from the keyboard; answers the new note's id once its editor shows.
async function newNoteByKey(app, before) {
  x.key('ctrl+n');
  return until('the new note\'s editor', async () => {
    const id = await openNoteId(app.page);
    return id && id !== before ? id : null;
  });
}

async function leave(app) {
  process.kill(app.child.pid, 'SIGTERM');
  const how = await Promise.race([app.exited, sleep(15000).then(() => 'still running')]);
  assert.notEqual(how, 'still running', 'the application ends at SIGTERM');
  await stopApp(app);
}

test('Ctrl+N types into the new title, Enter moves on into the text, Ctrl+Z / Ctrl+Shift+Z / Ctrl+Y undo and redo there', CASE_LIMIT, async () => {
  const app = await launch(newHome());
  try {
    await focusMain(app);
    await newNoteByKey(app, null);
    await until('the cursor in the title', async () => (await active(app.page)) === 'title');
    x.type('Groceries');
    await until('the typed title', async () => (await titleText(app.page)) === 'Groceries');
    x.key('Return');
    await until('the cursor in the text', async () => (await active(app.page)) === 'body');
    x.type('milk and bread');
    await until('the typed text', async () => (await bodyText(app.page)) === 'milk and bread');
    assert.equal(await titleText(app.page), 'Groceries', 'Enter leaves the title as it was');

    x.key('ctrl+z');
    await until('Ctrl+Z to undo the typing', async () => !(await bodyText(app.page)).includes('bread'));
    x.key('ctrl+shift+z');
    await until('Ctrl+Shift+Z to redo it', async () => (await bodyText(app.page)) === 'milk and bread');
    x.key('ctrl+z');
    await until('Ctrl+Z again', async () => !(await bodyText(app.page)).includes('bread'));
    x.key('ctrl+y');
    await until('Ctrl+Y to redo it', async () => (await bodyText(app.page)) === 'milk and bread');

    // In the title too.
    await app.page.evaluate('document.querySelector("[data-role=title]").focus()');
    x.key('End');
    x.type(' list');
    await until('the longer title', async () => (await titleText(app.page)) === 'Groceries list');
    x.key('ctrl+z');
    await until('Ctrl+Z in the title', async () => (await titleText(app.page)) !== 'Groceries list');
    x.key('ctrl+shift+z');
    await until('Ctrl+Shift+Z in the title', async () => (await titleText(app.page)) === 'Groceries list');
  } finally {
    await stopApp(app);
  }
});

// Puts the pointer on a spot given in the page's own pixels: a first guess from the window's
// place, then corrected by where the page saw the pointer arrive (the frame and the menubar stand
// between the two).
async function pointAt(app, windowId, [left, top]) {
  await app.page.evaluate(`(() => {
    window.__pointer = null;
    addEventListener("mousemove", (event) => { window.__pointer = [event.clientX, event.clientY]; }, { once: true });
    return true; })()`);
  const client = geometry(windowId);
  const guess = [Math.round(client.x + left), Math.round(client.y + top)];
  x.run('xdotool', ['mousemove', String(guess[0]), String(guess[1])]);
  const seen = await until('the pointer in the page', () => app.page.evaluate('window.__pointer'));
  const point = [Math.round(guess[0] + left - seen[0]), Math.round(guess[1] + top - seen[1])];
  x.run('xdotool', ['mousemove', String(point[0]), String(point[1])]);
  await sleep(200);
}

// Right-clicks where the pointer is and clicks the menu's last item. The menu is a window of its
// own; its last item sits just above the menu's bottom edge (GTK's default theme).
async function chooseLastMenuItem(app) {
  const before = new Set(x.windowsOf(app.child.pid));
  x.run('xdotool', ['click', '3']);
  const menu = await until('the right-click menu', () => x.windowsOf(app.child.pid).find((id) => !before.has(id)));
  await sleep(500);
  const box = geometry(menu);
  x.click(box.x + Math.round(box.width / 2), box.y + box.height - 28);
}

const linkFieldShown = (page) => page.evaluate('!document.querySelector("[data-role=link-input]").hidden');

test('the right-click menu of a note\'s text makes a link of the selected word', CASE_LIMIT, async () => {
  const app = await launch(newHome());
  try {
    const windowId = await focusMain(app);
    const id = await newNoteByKey(app, null);
    await until('the cursor in the title', async () => (await active(app.page)) === 'title');
    x.type('Links');
    x.key('Return');
    await until('the cursor in the text', async () => (await active(app.page)) === 'body');
    x.type('see the docs here');
    await until('the typed text', async () => (await bodyText(app.page)) === 'see the docs here');
    // "docs" selected from the keyboard: before " here", then one word back with Shift.
    x.key('ctrl+Left', 'Left', 'ctrl+shift+Left');
    await until('the word selected', async () => (await app.page.evaluate('getSelection().toString()')) === 'docs');

    const word = await app.page.evaluate(`(() => { const box = getSelection().getRangeAt(0).getBoundingClientRect();
      return [box.left + box.width / 2, box.top + box.height / 2]; })()`);
    await pointAt(app, windowId, word);
    await chooseLastMenuItem(app);
    await until('the link field open', () => linkFieldShown(app.page));
    await until('the cursor in the link field', async () => (await active(app.page)) === 'link-input');
    x.type('https://example.com/docs');
    x.key('Return');

    const link = '<a href="https://example.com/docs">docs</a>';
    await until('the link in the editor', async () => (await app.page.evaluate('document.querySelector("[data-role=body]").innerHTML')).includes(link));
    const stored = await until('the link stored by the server', async () => {
      const note = await serverRequest(app.page, `/notes/${id}`);
      return note.body.includes(link) ? note : null;
    });
    assert.match(stored.body, /see the <a href="https:\/\/example\.com\/docs">docs<\/a> here/);

  } finally {
    await stopApp(app);
  }
});

test('Escape leaves focus mode', CASE_LIMIT, async () => {
  const app = await launch(newHome());
  try {
    const id = await focusMain(app);
    await newNoteByKey(app, null);
    x.key('ctrl+period');
    await until('focus mode', () => app.page.evaluate('document.querySelector("#root").classList.contains("focus")'));
    await until('full screen', () => x.run('xprop', ['-id', id, '_NET_WM_STATE']).includes('FULLSCREEN'));
    x.key('Escape');
    await until('focus mode to end', async () => !(await app.page.evaluate('document.querySelector("#root").classList.contains("focus")')));
    await until('full screen to end', () => !x.run('xprop', ['-id', id, '_NET_WM_STATE']).includes('FULLSCREEN'));
  } finally {
    await stopApp(app);
  }
});

test('the open note, the list\'s notebook and the window\'s size and place come back at the next start', CASE_LIMIT, async () => {
  const home = newHome();
  let app = await launch(home);
  let kept;
  try {
    await serverRequest(app.page, '/notes', {
      method: 'POST', headers: { 'Content-Type': 'application/json' }, body: JSON.stringify({ notebook: 'Work', title: 'Plan', body: '<p>plan</p>' }),
    });
    kept = await serverRequest(app.page, '/notes', {
      method: 'POST', headers: { 'Content-Type': 'application/json' }, body: JSON.stringify({ notebook: 'Work', title: 'Kept', body: '<p>kept</p>' }),
    });
    // Listed from the next start on.
    await leave(app);
    app = await launch(home);
    await app.page.waitFor(`${READY} && document.querySelector('[data-notebook="Work"]')`, 15000, 'the notebooks');
    await app.page.evaluate('document.querySelector(\'[data-notebook="Work"]\').click()');
    await openFromList(app.page, kept.id);
    await until('the kept note open', async () => (await openNoteId(app.page)) === kept.id);
    const id = await focusMain(app);
    x.run('xdotool', ['windowsize', '--sync', id, '900', '640']);
    x.run('xdotool', ['windowmove', '--sync', id, '130', '70']);
    await sleep(300);
    const before = geometry(id);
    assert.equal(`${before.width}x${before.height}`, '900x640');
    await leave(app);

    app = await launch(home);
    await until('the kept note open again', async () => (await openNoteId(app.page)) === kept.id);
    assert.equal(await app.page.evaluate('document.querySelector(".notebooks li.selected button").dataset.notebook'), 'Work');
    const again = await until('the window', async () => geometry(await x.windowNamed(app.child.pid, MAIN_TITLE)));
    assert.deepEqual(again, before, 'the window has the size and place it had');

    // A note moved to the trash meanwhile (here straight through the server) is not opened: the
    // hint shows.
    await serverRequest(app.page, `/notes/${kept.id}/trash`, { method: 'POST' });
    await leave(app);
    app = await launch(home);
    await app.page.waitFor('document.querySelector(".empty .hint")', WAIT_MS, 'the hint to choose a note');
    assert.equal(await openNoteId(app.page), null);
    assert.equal(await app.page.evaluate('localStorage.getItem("quorix.lastNote")'), null, 'the deleted note is forgotten');
  } finally {
    await stopApp(app);
  }
});

const pageIsDark = (page) => page.evaluate(`matchMedia("(prefers-color-scheme: dark)").matches
  && getComputedStyle(document.body).backgroundColor === "rgb(13, 17, 23)"`);
const pageIsLight = (page) => page.evaluate(`!matchMedia("(prefers-color-scheme: dark)").matches
  && getComputedStyle(document.body).backgroundColor === "rgb(246, 248, 250)"`);

test('the page is dark when GTK\'s settings prefer a dark theme, and light otherwise', CASE_LIMIT, async () => {
  const light = await launch(newHome());
  try {
    assert.equal(await pageIsLight(light.page), true);
  } finally {
    await stopApp(light);
  }
  const home = newHome();
  fs.mkdirSync(path.join(home, 'config', 'gtk-4.0'), { recursive: true });
  fs.writeFileSync(path.join(home, 'config', 'gtk-4.0', 'settings.ini'), '[Settings]\ngtk-application-prefer-dark-theme=1\n');
  const dark = await launch(home);
  try {
    assert.equal(await pageIsDark(dark.page), true);
  } finally {
    await stopApp(dark);
  }
});

test('the page follows the desktop portal\'s colour scheme as the user switches it', CASE_LIMIT, async () => {
  // A session bus of the test's own with a settings portal on it.
  const bus = spawn('dbus-daemon', ['--session', '--nofork', '--print-address=1'], { stdio: ['ignore', 'pipe', 'ignore'] });
  const address = await new Promise((resolve) => bus.stdout.once('data', (data) => resolve(data.toString().trim())));
  const env = { ...process.env, DBUS_SESSION_BUS_ADDRESS: address };
  const control = path.join(suite.work, 'scheme');
  fs.writeFileSync(control, '1');
  const portal = spawn('/usr/bin/python3', [FAKE_PORTAL, control], { stdio: 'ignore', env });
  let app;
  try {
    await until('the portal on the bus', () => execFileSync('dbus-send', ['--session', '--print-reply', '--dest=org.freedesktop.DBus', '/org/freedesktop/DBus',
      'org.freedesktop.DBus.NameHasOwner', 'string:org.freedesktop.portal.Desktop'], { env, encoding: 'utf8' }).includes('true'));
    app = await launch(newHome(), { DBUS_SESSION_BUS_ADDRESS: address });
    await until('a dark page', () => pageIsDark(app.page));
    fs.writeFileSync(control, '2');
    portal.kill('SIGUSR1');
    await until('a light page after the switch', () => pageIsLight(app.page));
    fs.writeFileSync(control, '1');
    portal.kill('SIGUSR1');
    await until('a dark page again', () => pageIsDark(app.page));
  } finally {
    if (app) await stopApp(app);
    portal.kill();
    bus.kill();
  }
});
