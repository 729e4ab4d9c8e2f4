// The shipped application under Xvfb with a real PulseAudio server whose default source carries
// a 440 Hz tone: meeting recordings made through the page's own controls end as attachments on
// the local server that decode to the tone, also after the shell was killed mid-recording.
// Needs DISPLAY and PULSE_SERVER (scripts/services.sh) and QUORIX_APP (the executable).
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';
import { setTimeout as sleep } from 'node:timers/promises';
import { CASE_LIMIT, dataDir, MEETING_READY, openFromList, pageSession, stopApp, until, WAIT_MS } from './app_runner.mjs';
import { crossingFrequency, decode, median, middleHalf, RATE, rms, windows } from './audio_check.mjs';
import { addMicrophone, playTone } from './microphone.mjs';

const TONE_HZ = 440;
const run = (cmd, args) => execFileSync(cmd, args, suite.onDisplay()).trim();

const suite = pageSession('recorder', { display: false, pulseAudio: true });
let microphone;
let player;

suite.setUp(() => {
  // The tone reaches only the microphone: the default output, whose sound the shell records as the
  // computer's own when the page asks for it, stays silent, so a recording holds the
  // microphone's tone alone.
  // WebKit hands the microphone to the page as two channels, which a loaded machine lets slip
  // apart; here the second is the first upside down, the worst such slip: a recording that mixes
  // the two instead of taking the first is silent.
  microphone = addMicrophone();
  player = playTone(suite.work, TONE_HZ, microphone.sink, { inverted: true });
});

suite.tearDown(() => {
  player?.kill();
  microphone?.remove();
});

const startApp = (home) => suite.launch(home, {}, MEETING_READY);

function findFile(dir, name) {
  for (const entry of fs.readdirSync(dir, { withFileTypes: true, recursive: true })) {
    if (entry.isFile() && entry.name.endsWith(name)) return path.join(entry.parentPath ?? entry.path, entry.name);
  }
  return null;
}

function sessionsOnDisk(home) {
  const dir = path.join(dataDir(home), 'recordings');
  return fs.existsSync(dir) ? fs.readdirSync(dir) : [];
}

// The recording holds the tone: its codec, a length within bounds, and the tone at its pitch in
// most windows of the middle half of what follows the tone's arrival. On a loaded machine the
// microphone may deliver silence for a moment after the start, and its chain may drop out for a
// moment later (a quiet window, or a jump in the phase): such windows do not move the median,
// and the profile per half second shows them when a check fails.
function assertTone(file, codec, minSeconds, maxSeconds) {
  const { codec: found, samples } = decode(file);
  const duration = samples.length / RATE;
  const all = windows(samples);
  const levels = all.map(rms);
  const pitches = all.map(crossingFrequency);
  const atPitch = (hz) => Math.abs(hz - TONE_HZ) < TONE_HZ * 0.05;
  const toned = (i) => levels[i] > 100 && atPitch(pitches[i]);
  const halves = [];
  for (let at = 0; at < all.length; at += 5) {
    const half = [...Array(Math.min(5, all.length - at)).keys()].map((i) => at + i);
    halves.push(`${Math.round(median(half.map((i) => levels[i])))}@${Math.round(median(half.map((i) => pitches[i])))}`);
  }
  const what = `rms@Hz per half second: ${halves.join(' ')}`;
  assert.equal(found, codec);
  assert.ok(duration >= minSeconds && duration <= maxSeconds, `duration ${duration} s not in [${minSeconds}, ${maxSeconds}]; ${what}`);
  const first = all.findIndex((_, i) => toned(i));
  assert.ok(first >= 0, `no window holds the tone; ${what}`);
  const heard = middleHalf([...all.keys()].slice(first));
  // Silence decodes to an rms near 0, the tone to about 2900.
  const loudness = Math.sqrt(heard.reduce((sum, i) => sum + levels[i] * levels[i], 0) / heard.length);
  assert.ok(loudness > 1000, `the recording is silent (rms ${loudness}; ${what})`);
  const frequency = median(heard.map((i) => pitches[i]));
  assert.ok(atPitch(frequency), `dominant frequency ${frequency} Hz, not ${TONE_HZ}; ${what}`);
  const tonedCount = heard.filter(toned).length;
  assert.ok(tonedCount >= heard.length * 0.75, `the tone is in ${tonedCount} of ${heard.length} windows only; ${what}`);
}

async function newMeetingNote(page) {
  await page.evaluate('document.querySelector("[data-action=new-meeting]").click()');
  return page.waitFor('!document.querySelector("[data-action=record]")?.disabled && document.querySelector("[data-note-id]")?.dataset.noteId',
                      WAIT_MS, 'the recorder panel');
}

const recorderState = 'document.querySelector(".recorder")?.dataset.state';

const levelPercent = 'parseFloat(document.querySelector(".recorder-level-bar").style.width)';

// Starts a recording and waits until the level meter shows the tone (silence shows 0 %, the tone
// about 12 %): under load the capture may take a moment to deliver its first samples. Answers the
// time of the click.
async function record(page) {
  const clicked = Date.now();
  await page.evaluate('document.querySelector("[data-action=record]").click()');
  await page.waitFor(`${recorderState} === "recording"`, WAIT_MS, 'recording');
  await page.waitFor(`${levelPercent} > 8`, WAIT_MS, 'the level meter to show the tone');
  return clicked;
}

// Seconds since a time, as the bound of what a recording can hold.
const secondsSince = (time) => (Date.now() - time) / 1000;

test('a recording made with the page controls becomes an attachment that holds the tone', CASE_LIMIT, async () => {
  const home = suite.newHome('record');
  const app = await startApp(home);
  try {
    const noteId = await newMeetingNote(app.page);
    const clicked = await record(app.page);
    await sleep(4500);
    // Under load the tone may reach the meter late, so the time shown is bounded by the real time.
    const elapsed = await app.page.evaluate('document.querySelector("[data-role=elapsed]").textContent');
    const shown = /^(\d+):(\d\d)$/.exec(elapsed);
    assert.ok(shown, elapsed);
    const shownSeconds = Number(shown[1]) * 60 + Number(shown[2]);
    assert.ok(shownSeconds >= 4 && shownSeconds <= secondsSince(clicked) + 1, elapsed);
    // Text typed but not saved stays when the recording adds its line to the note.
    await app.page.evaluate('document.querySelector("[data-role=body]").insertAdjacentHTML("beforeend", "<p>typed</p>")');
    await app.page.evaluate('document.querySelector("[data-action=stop]").click()');
    const recordedSeconds = secondsSince(clicked);
    const name = await app.page.waitFor('document.querySelector("[data-role=attachments] [data-name^=meeting-]")?.dataset.name',
                                        WAIT_MS, 'the attachment');
    const sessionId = /^meeting-(rec_[0-9a-f]{32})\.(m4a|webm)$/.exec(name)?.[1];
    assert.ok(sessionId, name);
    assert.equal(await app.page.evaluate(recorderState), 'idle');
    assert.match(await app.page.evaluate('document.querySelector("[data-role=messages]").textContent'), new RegExp(name));
    await app.page.waitFor(`document.querySelector("[data-role=body]").innerHTML.includes("${name}")`, WAIT_MS, 'the line in the note');
    assert.match(await app.page.evaluate('document.querySelector("[data-role=body]").innerHTML'), new RegExp(`<p>typed</p>.*${name}`));

    const file = findFile(path.join(dataDir(home), 'attachments', noteId), name);
    assert.ok(file, 'the attachment file is on disk');
    assertTone(file, name.endsWith('.m4a') ? 'aac' : 'opus', 3.5, Math.max(9, recordedSeconds + 1));
    assert.deepEqual(sessionsOnDisk(home), [], 'the store keeps nothing of a saved recording');
  } finally {
    await stopApp(app);
  }
});

test('a shell killed mid-recording leaves a session that the next start recovers', CASE_LIMIT, async () => {
  const home = suite.newHome('recover');
  const first = await startApp(home);
  let noteId;
  let recordedSeconds;
  try {
    noteId = await newMeetingNote(first.page);
    const clicked = await record(first.page);
    await sleep(7000);
    // The first part is handed over after 5 s of sound; a loaded machine may store it later.
    await until('the first part on disk', () => sessionsOnDisk(home).some((session) =>
      fs.existsSync(path.join(dataDir(home), 'recordings', session, '0.part'))), WAIT_MS);
    recordedSeconds = secondsSince(clicked);
  } finally {
    first.child.kill('SIGKILL');
    await stopApp(first);
  }
  const [session] = sessionsOnDisk(home);
  assert.ok(session, 'a session is on disk');
  const stored = fs.readdirSync(path.join(dataDir(home), 'recordings', session));
  assert.ok(stored.includes('0.part') && stored.includes('meta.json'), stored.join(','));

  const second = await startApp(home);
  try {
    await openFromList(second.page, noteId, WAIT_MS);
    const offered = await second.page.waitFor('!document.querySelector("[data-role=recovery]").hidden && document.querySelector("[data-role=recovery]").dataset.session',
                                              WAIT_MS, 'the recovery offer');
    assert.equal(offered, session);
    await second.page.evaluate('document.querySelector("[data-action=recover]").click()');
    const name = await second.page.waitFor('document.querySelector("[data-role=attachments] [data-name^=recovered-]")?.dataset.name',
                                           WAIT_MS, 'the recovered attachment');
    // Recovered through the same mix as a stopped recording: an .m4a that states its duration.
    assert.equal(name, `recovered-${session}.m4a`);
    // The parts handed over before the kill: the first after 5 s, the next 5 s later.
    assertTone(findFile(path.join(dataDir(home), 'attachments', noteId), name), 'aac', 2, recordedSeconds + 1);
    assert.deepEqual(sessionsOnDisk(home), [], 'the recovered session is discarded');
  } finally {
    await stopApp(second);
  }
});

test('closing the window mid-recording saves the recording before the window goes', CASE_LIMIT, async () => {
  const home = suite.newHome('close');
  const app = await startApp(home);
  try {
    const noteId = await newMeetingNote(app.page);
    const clicked = await record(app.page);
    await sleep(3000);
    const [window] = run('xdotool', ['search', '--onlyvisible', '--pid', String(app.child.pid)]).split('\n');
    run('python3', [new URL('../../support/close_window.py', import.meta.url).pathname, window]);
    // The shell's own fallback destroys a held window after 15 s: waiting longer shows whether the
    // page's save came first, which the attachment on disk tells.
    const exit = await Promise.race([app.exited, sleep(30000).then(() => 'still running')]);
    assert.notEqual(exit, 'still running', 'the window closed once the page had saved');
    // The page stops recording when it hears of the close, which a loaded machine may delay.
    const recordedSeconds = secondsSince(clicked);
    const saved = fs.readdirSync(path.join(dataDir(home), 'attachments', noteId));
    assert.equal(saved.length, 1);
    assert.match(saved[0], /meeting-rec_[0-9a-f]{32}\.(m4a|webm)$/);
    assertTone(path.join(dataDir(home), 'attachments', noteId, saved[0]), saved[0].endsWith('.m4a') ? 'aac' : 'opus', 2,
               recordedSeconds + 1);
    assert.deepEqual(sessionsOnDisk(home), []);
  } finally {
    await stopApp(app);
  }
});
