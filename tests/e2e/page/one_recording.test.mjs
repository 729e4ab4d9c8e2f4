// A meeting recording belongs to the application, not to one window: every window shows the one
// running (time, pause, stop) and can stop it, none offers it for recovery while it is written,
// and a second one is refused; only the window that records ends the flush when a window closes;
// a recording left by a quit comes back with the computer's sound and a duration; and a pause
// keeps the computer's sound in step with the microphone.
// The microphone hears one tone, the default output (the computer's sound) plays another.
// Runs its own Xvfb (keys must reach only its windows); needs PULSE_SERVER (scripts/services.sh)
// and QUORIX_APP (the executable).
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';
import { setTimeout as sleep } from 'node:timers/promises';
import { CASE_LIMIT, dataDir, MEETING_READY, openFromList, pageSession, lastOutput, stopApp, until, WAIT_MS } from './app_runner.mjs';
import { connectPage } from './page_driver.mjs';
import { analyseTones, MIC_HZ, startTwoTones, SYSTEM_HZ } from './two_tones.mjs';

const CLOSE_WINDOW = new URL('../../support/close_window.py', import.meta.url).pathname;
const SYSTEM_KEY = 'quorix.recording.systemAudio';

const suite = pageSession('one-recording', { pulseAudio: true });
let tones;

suite.setUp(() => {
  tones = startTwoTones(suite.work);
});

suite.tearDown(() => tones?.stop());

const xdotool = (...args) => execFileSync('xdotool', args, suite.onDisplay()).trim();

// The application with the computer's sound on or off (the page's own setting, as the user left it).
async function startApp(home, systemAudio) {
  const app = await suite.launch(home, {}, MEETING_READY);
  await app.page.evaluate(`localStorage.setItem("${SYSTEM_KEY}", "${systemAudio ? '1' : '0'}")`);
  return app;
}

const state = '(document.querySelector(".recorder")?.dataset.state)';
const click = (page, selector) => page.evaluate(`document.querySelector(${JSON.stringify(selector)}).click()`);
const shownSeconds = async (page) => {
  const [, m, s] = /^(\d+):(\d\d)$/.exec(await page.evaluate('document.querySelector("[data-role=elapsed]").textContent'));
  return Number(m) * 60 + Number(s);
};

// A failed create shows its reason in the banner: a failing wait names it.
async function newMeetingNote(page) {
  await click(page, '[data-action=new-meeting]');
  return page.waitFor('!document.querySelector("[data-action=record]")?.disabled && document.querySelector("[data-note-id]")?.dataset.noteId',
                      WAIT_MS, 'the recorder panel')
    .catch(async (error) => assert.fail(`${error.message}; the banner: ${
      await page.evaluate('document.querySelector("[data-role=banner]").textContent').catch((e) => e.message)}`));
}

// Record clicked in `page`; answers once the level meter shows the microphone's tone (about 9 %).
async function record(page) {
  await click(page, '[data-action=record]');
  await page.waitFor(`${state} === "recording"`, WAIT_MS, 'recording');
  await page.waitFor('parseFloat(document.querySelector(".recorder-level-bar").style.width) > 5', WAIT_MS,
                     'the level meter to show the tone');
}

// The recorder panel of the note in its mini-window, opened from the panel in `app`'s main window.
async function openMiniWindow(app, noteId) {
  await click(app.page, '.recorder [data-action=popout]');
  const mini = await connectPage(app.port, `popout=1#/meeting/${encodeURIComponent(noteId)}`);
  await mini.waitFor(`document.querySelector('.recorder[data-note="${noteId}"]')`, WAIT_MS, 'the recorder in the mini-window');
  return mini;
}

const attachmentsOnDisk = (home, noteId) => {
  const dir = path.join(dataDir(home), 'attachments', noteId);
  return fs.existsSync(dir) ? fs.readdirSync(dir, { recursive: true }).filter((name) => /\.(m4a|webm)$/.test(name)) : [];
};
const sessionsOnDisk = (home) => {
  const dir = path.join(dataDir(home), 'recordings');
  return fs.existsSync(dir) ? fs.readdirSync(dir).filter((name) => name.startsWith('rec_')) : [];
};

// The X window of window "main": the application's one that is not the mini-window.
const mainWindow = (app) => xdotool('search', '--onlyvisible', '--pid', String(app.child.pid)).split('\n')
  .find((id) => xdotool('getwindowname', id) !== '会议录音');

test('the mini-window shows the recording running in main, offers none of it, refuses a second, and pauses and stops it', CASE_LIMIT, async () => {
  const home = suite.newHome();
  const app = await startApp(home, false);
  let mini;
  try {
    const noteId = await newMeetingNote(app.page);
    await record(app.page);
    await sleep(2500);

    mini = await openMiniWindow(app, noteId);
    await mini.waitFor(`${state} === "recording"`, WAIT_MS, 'the mini-window to show the recording');
    assert.ok(await shownSeconds(mini) >= 2, 'the time of the running recording');
    // Nothing second: the button is off, and a click that slips through is refused with a text.
    assert.equal(await mini.evaluate('document.querySelector("[data-action=record]").disabled'), true);
    const refused = await mini.evaluate(`import("/src/recorder/controller.js").then(async (c) => {
      const messages = [];
      const started = await c.startRecording(${JSON.stringify(noteId)}, null, { notify: (key) => messages.push(key) });
      return JSON.stringify({ started: started !== null, messages });
    })`);
    assert.deepEqual(JSON.parse(refused), { started: false, messages: ['recorder.busy'] });
    // The session being written is never offered for recovery.
    await sleep(2500);
    assert.equal(await mini.evaluate('document.querySelector("[data-role=recovery]").hidden'), true);

    await click(mini, '[data-action=pause]');
    await app.page.waitFor(`${state} === "paused"`, WAIT_MS, 'main to pause');
    await mini.waitFor(`${state} === "paused"`, WAIT_MS, 'the mini-window to show the pause');
    await click(mini, '[data-action=resume]');
    await app.page.waitFor(`${state} === "recording"`, WAIT_MS, 'main to record again');

    // Main turns to another note: it still shows the recording, and can pause it from there.
    await click(app.page, '[data-action=new-note]');
    await app.page.waitFor('!document.querySelector(".recorder") && !document.querySelector("[data-role=live-recording]").hidden',
                           WAIT_MS, 'main to show the recording outside the panel');
    await click(app.page, '[data-action=live-pause]');
    await mini.waitFor(`${state} === "paused"`, WAIT_MS, 'the pause asked for from main\'s strip');
    await click(mini, '[data-action=resume]');
    await mini.waitFor(`${state} === "recording"`, WAIT_MS, 'the mini-window to record again');

    await click(mini, '[data-action=stop]');
    await mini.waitFor(`${state} === "idle"`, WAIT_MS, 'the mini-window to show that it ended');
    await app.page.waitFor('document.querySelector("[data-role=live-recording]").hidden', WAIT_MS, 'main\'s strip to go');
    const saved = await until('the recording saved by main', () => {
      const files = attachmentsOnDisk(home, noteId);
      return files.length > 0 && sessionsOnDisk(home).length === 0 && files;
    }, WAIT_MS);
    assert.equal(saved.length, 1, `one recording saved: ${saved.join(', ')}`);
    assert.match(saved[0], /meeting-rec_[0-9a-f]{32}\.(m4a|webm)$/);
  } finally {
    mini?.close();
    await stopApp(app);
  }
});

test('closing main while it records waits for its recording even when another window recorded before', CASE_LIMIT, async () => {
  const home = suite.newHome();
  const app = await startApp(home, false);
  let mini;
  try {
    const noteId = await newMeetingNote(app.page);
    // The mini-window records first, so its page listens for the flush from then on.
    mini = await openMiniWindow(app, noteId);
    await record(mini);
    await sleep(1500);
    await click(mini, '[data-action=stop]');
    await until('the first recording to be saved', () => attachmentsOnDisk(home, noteId).length === 1, WAIT_MS);
    await mini.waitFor(`${state} === "idle"`, WAIT_MS, 'the mini-window to be idle');

    await record(app.page);
    await sleep(3000);
    execFileSync('python3', [CLOSE_WINDOW, mainWindow(app)], suite.onDisplay());
    await until('window main to close', async () =>
      JSON.stringify(await mini.evaluate('window.__QUORIX_IPC__.invoke("plugin:window|get_all_windows")')) ===
        JSON.stringify([`meeting-${noteId}`]), WAIT_MS);
    const saved = attachmentsOnDisk(home, noteId);
    assert.equal(saved.length, 2, `both recordings saved: ${saved.join(', ')}; left: ${sessionsOnDisk(home).join(', ')}; ` +
      `the application's last lines:\n${lastOutput(home, 40)}`);
    assert.deepEqual(sessionsOnDisk(home), []);
  } finally {
    mini?.close();
    await stopApp(app);
  }
});

test('a recording with the computer\'s sound left by a quit is recovered with both sounds and a duration', CASE_LIMIT, async (t) => {
  const home = suite.newHome();
  const first = await startApp(home, true);
  let noteId;
  let recordedSeconds;
  try {
    noteId = await newMeetingNote(first.page);
    const clicked = Date.now();
    await record(first.page);
    await sleep(7000);
    xdotool('windowfocus', '--sync', mainWindow(first));
    recordedSeconds = (Date.now() - clicked) / 1000;
    xdotool('key', 'ctrl+q');
    assert.deepEqual(await Promise.race([first.exited, sleep(15000).then(() => 'still running')]), { code: 0, signal: null });
  } finally {
    await stopApp(first);
  }
  const [session] = sessionsOnDisk(home);
  assert.ok(session, 'the recording is left in the store');
  t.diagnostic(`left in the store: ${fs.readdirSync(path.join(dataDir(home), 'recordings', session)).join(', ')}`);

  const second = await startApp(home, true);
  try {
    await openFromList(second.page, noteId, WAIT_MS);
    const offered = await second.page.waitFor('!document.querySelector("[data-role=recovery]").hidden && document.querySelector("[data-role=recovery]").dataset.session',
                                              WAIT_MS, 'the recovery offer')
      .catch((error) => assert.fail(`${error.message}; the application's last lines:\n${lastOutput(home, 40)}`));
    assert.equal(offered, session);
    await click(second.page, '[data-action=recover]');
    const name = await second.page.waitFor('document.querySelector("[data-role=attachments] [data-name^=recovered-]")?.dataset.name',
                                           WAIT_MS, 'the recovered attachment');
    assert.equal(name, `recovered-${session}.m4a`);
    const [file] = attachmentsOnDisk(home, noteId);
    const { codec, duration, holds, what } = analyseTones(path.join(dataDir(home), 'attachments', noteId, file));
    const format = execFileSync('ffprobe', ['-v', 'error', '-show_entries', 'format=duration', '-of', 'csv=p=0',
                                            path.join(dataDir(home), 'attachments', noteId, file)], { encoding: 'utf8' }).trim();
    t.diagnostic(`recovered ${duration} s (stated ${format} s) of ${recordedSeconds} s recorded; ${what}`);
    assert.equal(codec, 'aac', what);
    assert.ok(Number(format) > 0, `the file states its duration (${format})`);
    assert.ok(duration >= recordedSeconds - 2 && duration <= recordedSeconds + 1.5,
              `${duration} s of ${recordedSeconds} s recorded; ${what}`);
    assert.ok(holds(MIC_HZ), `the microphone is missing; ${what}`);
    assert.ok(holds(SYSTEM_HZ), `the computer's sound is missing; ${what}`);
    assert.deepEqual(sessionsOnDisk(home), [], 'the recovered session is discarded');
  } finally {
    await stopApp(second);
  }
});

test('a pause keeps the computer\'s sound in step: the mix is as long as the microphone\'s part', CASE_LIMIT, async (t) => {
  const home = suite.newHome();
  const app = await startApp(home, true);
  try {
    const noteId = await newMeetingNote(app.page);
    const clicked = Date.now();
    await record(app.page);
    await sleep(2500);
    await click(app.page, '[data-action=pause]');
    const pausedAt = Date.now();
    await sleep(5000);
    await click(app.page, '[data-action=resume]');
    const pausedSeconds = (Date.now() - pausedAt) / 1000;
    await sleep(2500);
    await click(app.page, '[data-action=stop]');
    const recordedSeconds = (Date.now() - clicked) / 1000 - pausedSeconds;
    const name = await app.page.waitFor('document.querySelector("[data-role=attachments] [data-name^=meeting-]")?.dataset.name',
                                        WAIT_MS, 'the attachment');
    assert.match(name, /\.m4a$/);
    const { duration, holds, what } = analyseTones(path.join(dataDir(home), 'attachments', noteId, attachmentsOnDisk(home, noteId)[0]));
    t.diagnostic(`mixed ${duration} s for ${recordedSeconds} s recorded around a ${pausedSeconds} s pause; ${what}`);
    // Without the paused span the mix ends with the microphone, not 5 s later.
    assert.ok(duration <= recordedSeconds + 1.5, `${duration} s mixed for ${recordedSeconds} s recorded; ${what}`);
    assert.ok(duration >= recordedSeconds - 2.5, `${duration} s mixed for ${recordedSeconds} s recorded; ${what}`);
    assert.ok(holds(MIC_HZ) && holds(SYSTEM_HZ), what);
  } finally {
    await stopApp(app);
  }
});
