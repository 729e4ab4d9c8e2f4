// The meeting mini-window of the shipped application on an X server of the test's own with a
// real window manager (openbox, which does keep-above and focus): opened from the recorder panel
// beside window "main" with its size, title (in the page's language) and keep-above read back
// through the X server, focused when asked again,
// unpinned and pinned from its own panel, and opened unpinned once the user unpinned it.
// Needs QUORIX_APP (the executable); starts its own Xvfb and openbox.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { test } from 'node:test';
import { setTimeout as sleep } from 'node:timers/promises';
import { CASE_LIMIT, MEETING_READY, pageSession, stopApp, until, WAIT_MS } from './app_runner.mjs';
import { connectPage } from './page_driver.mjs';

// The page speaks English here (the locale's language).
const TITLE = 'Meeting recording';

const suite = pageSession('mini-window', { windowManager: true });

// X tools on the test's display; an empty answer when the tool fails (no such window yet).
function x(cmd, ...args) {
  try {
    return execFileSync(cmd, args, { ...suite.onDisplay(), stdio: ['ignore', 'pipe', 'ignore'] }).trim();
  } catch {
    return '';
  }
}

const miniWindows = () => x('xdotool', 'search', '--onlyvisible', '--name', `^${TITLE}$`).split('\n').filter(Boolean);
const keptAbove = (id) => x('xprop', '-id', id, '_NET_WM_STATE').includes('_NET_WM_STATE_ABOVE');
const size = (id) => /Geometry: (\d+x\d+)/.exec(x('xdotool', 'getwindowgeometry', id))?.[1];
const position = (id) => /Position: (-?\d+),(-?\d+)/.exec(x('xdotool', 'getwindowgeometry', id))?.slice(1).map(Number);
const windowLabels = 'window.__QUORIX_IPC__.invoke("plugin:window|get_all_windows").then((l) => JSON.stringify(l))';

// Clicks the panel's button and answers the one mini-window's X id and its driven page.
async function openFromPanel(app, noteId) {
  await app.page.evaluate('document.querySelector(".recorder [data-action=popout]").click()');
  const [id] = await until('the mini-window on the X server', () => (miniWindows().length > 0 ? miniWindows() : null));
  const page = await connectPage(app.port, `popout=1#/meeting/${noteId}`);
  await page.waitFor(`document.querySelector('.recorder[data-note="${noteId}"]')`, WAIT_MS, 'the recorder in the mini-window');
  return { id, page };
}

// The mini-window's size as the window manager gave it; a loaded machine maps it late. The size
// last seen is named when it never comes.
async function untilSizedByTheWindowManager(id) {
  let seen = null;
  await until('the window manager to size it 380x240', () => {
    seen = size(id);
    return seen === '380x240';
  }, 30000).catch((error) => { throw new Error(`${error.message}; last size ${seen}`); });
}

test('the meeting mini-window opens on top with its size and title, is focused again, and keeps its pinning', CASE_LIMIT, async () => {
  const app = await suite.launch(suite.newHome(), { LANGUAGE: 'en_US' }, MEETING_READY);
  let mini;
  try {
    // Window "main" at its smallest at the right of the screen, with room on its left only.
    const [main] = x('xdotool', 'search', '--onlyvisible', '--pid', String(app.child.pid)).split('\n').filter(Boolean);
    x('xdotool', 'windowsize', '--sync', main, '880', '560');
    x('xdotool', 'windowmove', '--sync', main, '398', '150');
    await sleep(300);
    await app.page.evaluate('document.querySelector("[data-action=new-meeting]").click()');
    const noteId = await app.page.waitFor('document.querySelector(".recorder [data-action=popout]") && document.querySelector("[data-note-id]")?.dataset.noteId',
                                          WAIT_MS, 'the recorder panel with its mini-window button');
    mini = await openFromPanel(app, noteId);
    await untilSizedByTheWindowManager(mini.id);
    assert.ok(await until('keep-above', () => keptAbove(mini.id)), x('xprop', '-id', mini.id, '_NET_WM_STATE'));
    // Beside the main window (left of it, tops level), not where the desktop puts new windows.
    const [mainLeft, mainTop] = position(main);
    const [miniLeft, miniTop] = position(mini.id);
    assert.ok(miniLeft + 380 <= mainLeft && miniLeft + 380 > mainLeft - 60, `mini-window's right edge at ${miniLeft + 380}, main's left edge at ${mainLeft}`);
    assert.ok(Math.abs(miniTop - mainTop) < 40, `mini-window at y ${miniTop}, main at ${mainTop}`);
    assert.equal(await app.page.evaluate(windowLabels), JSON.stringify(['main', `meeting-${noteId}`]));
    // Only the recorder, with the pin box, in the mini-window.
    assert.deepEqual(JSON.parse(await mini.page.evaluate(`JSON.stringify({
      notes: Boolean(document.querySelector("[data-action=new-meeting]")),
      popout: Boolean(document.querySelector("[data-action=popout]")),
      pinned: document.querySelector("[data-setting=pinned]").checked })`)), { notes: false, popout: false, pinned: true });

    // Asked again while the main window has the focus: the open one comes to the front.
    x('xdotool', 'windowactivate', '--sync', main);
    await until('the main window to have the focus', () => x('xdotool', 'getactivewindow') === main);
    await app.page.evaluate('document.querySelector(".recorder [data-action=popout]").click()');
    await until('the mini-window to have the focus', () => x('xdotool', 'getactivewindow') === mini.id);
    assert.equal(miniWindows().length, 1);
    assert.equal(await app.page.evaluate(windowLabels), JSON.stringify(['main', `meeting-${noteId}`]));

    // Unpinned and pinned from its own panel.
    const pinBox = 'document.querySelector("[data-setting=pinned]").click()';
    await mini.page.evaluate(pinBox);
    await until('keep-above to go', () => !keptAbove(mini.id));
    assert.equal(await mini.page.evaluate('localStorage.getItem("quorix.recording.popoutPinned")'), 'false');
    await mini.page.evaluate(pinBox);
    await until('keep-above to come back', () => keptAbove(mini.id));
    await mini.page.evaluate(pinBox);
    await until('keep-above to go again', () => !keptAbove(mini.id));

    // Closed and opened again: it remembers that the user unpinned it.
    mini.page.close();
    await app.page.evaluate(`window.__QUORIX_IPC__.invoke("plugin:window|close", { label: "meeting-${noteId}" })`);
    await until('the mini-window to close', () => miniWindows().length === 0);
    mini = await openFromPanel(app, noteId);
    await untilSizedByTheWindowManager(mini.id);
    await sleep(500);
    assert.equal(keptAbove(mini.id), false, x('xprop', '-id', mini.id, '_NET_WM_STATE'));
    assert.equal(await mini.page.evaluate('document.querySelector("[data-setting=pinned]").checked'), false);
  } finally {
    mini?.page.close();
    await stopApp(app);
  }
});
