// The shipped application under Xvfb with a real PulseAudio server whose default source carries
// a 440 Hz tone: meeting recordings made through the page's own controls end as attachments on
// the local server that decode to the tone, also after the shell was killed mid-recording.
// Needs DISPLAY and PULSE_SERVER (scripts/services.sh) and QUORIX_APP (the executable).
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before, test } from 'node:test';
import { dataDir, startApp as start, stopApp } from './app_runner.mjs';

const APP = process.env.QUORIX_APP;
const TONE_HZ = 440;
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const run = (cmd, args) => execFileSync(cmd, args, { encoding: 'utf8' }).trim();

let work;
let sourceModule;
let player;

before(() => {
  assert.ok(APP && fs.existsSync(APP), 'QUORIX_APP must name the built executable');
  assert.ok(process.env.PULSE_SERVER && process.env.DISPLAY, 'needs scripts/services.sh (Xvfb, PulseAudio)');
  work = fs.mkdtempSync(path.join(os.tmpdir(), 'quorix-page-e2e-'));
  // WebKit lists no monitor as a microphone: a virtual source over the test sink's monitor does.
  sourceModule = run('pactl', ['load-module', 'module-virtual-source', `source_name=quorix_e2e_mic_${process.pid}`,
                               'master=quorix_test_sink.monitor']);
  run('pactl', ['set-default-source', `quorix_e2e_mic_${process.pid}`]);
  const tone = path.join(work, 'tone.wav');
  run('ffmpeg', ['-loglevel', 'error', '-f', 'lavfi', '-i', `sine=frequency=${TONE_HZ}:duration=600`,
                 '-ac', '2', '-ar', '48000', tone]);
  player = spawn('paplay', [tone], { stdio: 'ignore' });
});

after(() => {
  player?.kill();
  if (sourceModule) run('pactl', ['unload-module', sourceModule]);
  fs.rmSync(work, { recursive: true, force: true });
});

const startApp = (home) => start(APP, home,
  'document.querySelector("[data-action=new-meeting]") && window.__QUORIX_API_BASE__');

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

// The codec ffprobe finds, the decoded length (an append-only WebM carries no duration), and the
// dominant frequency of the decoded audio from its zero crossings.
function analyse(file) {
  const codec = run('ffprobe', ['-v', 'error', '-select_streams', 'a:0', '-show_entries', 'stream=codec_name',
                                '-of', 'csv=p=0', file]);
  const pcm = execFileSync('ffmpeg', ['-v', 'error', '-i', file, '-ac', '1', '-ar', '16000', '-f', 's16le', '-'],
                           { maxBuffer: 256 * 1024 * 1024 });
  const samples = new Int16Array(pcm.buffer, pcm.byteOffset, Math.floor(pcm.length / 2));
  // The middle half: the start may ramp up and the encoder pads the end.
  const from = Math.floor(samples.length / 4);
  const to = Math.floor((samples.length * 3) / 4);
  let crossings = 0;
  let energy = 0;
  for (let i = from + 1; i < to; i++) {
    if ((samples[i - 1] < 0) !== (samples[i] < 0)) crossings += 1;
    energy += samples[i] * samples[i];
  }
  const seconds = (to - from) / 16000;
  // Loudness per half second, to show where a recording went quiet.
  const profile = [];
  for (let at = 0; at < samples.length; at += 8000) {
    let sum = 0;
    const end = Math.min(samples.length, at + 8000);
    for (let i = at; i < end; i++) sum += samples[i] * samples[i];
    profile.push(Math.round(Math.sqrt(sum / (end - at))));
  }
  return { codec, duration: samples.length / 16000, frequency: crossings / 2 / seconds,
           rms: Math.sqrt(energy / (to - from)), profile };
}

function assertTone(file, codec, minSeconds, maxSeconds) {
  const { duration, frequency, rms, profile, ...found } = analyse(file);
  assert.equal(found.codec, codec);
  assert.ok(duration >= minSeconds && duration <= maxSeconds, `duration ${duration} s not in [${minSeconds}, ${maxSeconds}]`);
  assert.ok(rms > 500, `the recording is silent (rms ${rms}; per half second ${profile.join(' ')})`);
  assert.ok(Math.abs(frequency - TONE_HZ) < TONE_HZ * 0.05, `dominant frequency ${frequency} Hz, not ${TONE_HZ}`);
}

async function newMeetingNote(page) {
  await page.evaluate('document.querySelector("[data-action=new-meeting]").click()');
  return page.waitFor('!document.querySelector("[data-action=record]")?.disabled && document.querySelector("[data-note-id]")?.dataset.noteId',
                      10000, 'the recorder panel');
}

const recorderState = 'document.querySelector(".recorder")?.dataset.state';

const levelPercent = 'parseFloat(document.querySelector(".recorder-level-bar").style.width)';

// Starts a recording and waits until the level meter shows the tone: under load the capture
// may take a moment to deliver its first samples.
async function record(page) {
  await page.evaluate('document.querySelector("[data-action=record]").click()');
  await page.waitFor(`${recorderState} === "recording"`, 10000, 'recording');
  await page.waitFor(`${levelPercent} > 5`, 30000, 'the level meter to show the tone');
}

test('a recording made with the page controls becomes an attachment that holds the tone', async () => {
  const home = fs.mkdtempSync(path.join(work, 'record-'));
  const app = await startApp(home);
  try {
    const noteId = await newMeetingNote(app.page);
    const clicked = Date.now();
    await record(app.page);
    await sleep(4500);
    // Under load the tone may reach the meter late, so the time shown is bounded by the real time.
    const elapsed = await app.page.evaluate('document.querySelector("[data-role=elapsed]").textContent');
    const shown = /^(\d+):(\d\d)$/.exec(elapsed);
    assert.ok(shown, elapsed);
    const shownSeconds = Number(shown[1]) * 60 + Number(shown[2]);
    assert.ok(shownSeconds >= 4 && shownSeconds <= (Date.now() - clicked) / 1000 + 1, elapsed);
    // Text typed but not saved stays when the recording adds its line to the note.
    await app.page.evaluate('document.querySelector("[data-role=body]").insertAdjacentHTML("beforeend", "<p>typed</p>")');
    await app.page.evaluate('document.querySelector("[data-action=stop]").click()');
    const recordedSeconds = (Date.now() - clicked) / 1000;
    const name = await app.page.waitFor('document.querySelector("[data-role=attachments] [data-name^=meeting-]")?.dataset.name',
                                        30000, 'the attachment');
    const sessionId = /^meeting-(rec_[0-9a-f]{32})\.(m4a|webm)$/.exec(name)?.[1];
    assert.ok(sessionId, name);
    assert.equal(await app.page.evaluate(recorderState), 'idle');
    assert.match(await app.page.evaluate('document.querySelector("[data-role=messages]").textContent'), new RegExp(name));
    await app.page.waitFor(`document.querySelector("[data-role=body]").innerHTML.includes("${name}")`, 5000, 'the line in the note');
    assert.match(await app.page.evaluate('document.querySelector("[data-role=body]").innerHTML'), new RegExp(`<p>typed</p>.*${name}`));

    const file = findFile(path.join(dataDir(home), 'attachments', noteId), name);
    assert.ok(file, 'the attachment file is on disk');
    assertTone(file, name.endsWith('.m4a') ? 'aac' : 'opus', 3.5, Math.max(9, recordedSeconds + 1));
    assert.deepEqual(sessionsOnDisk(home), [], 'the store keeps nothing of a saved recording');
  } finally {
    await stopApp(app);
  }
});

test('a shell killed mid-recording leaves a session that the next start recovers', async () => {
  const home = fs.mkdtempSync(path.join(work, 'recover-'));
  const first = await startApp(home);
  let noteId;
  try {
    noteId = await newMeetingNote(first.page);
    await record(first.page);
    await sleep(7000);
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
    await second.page.waitFor(`document.querySelector('[data-note="${noteId}"] button')`, 10000, 'the note in the list');
    await second.page.evaluate(`document.querySelector('[data-note="${noteId}"] button').click()`);
    const offered = await second.page.waitFor('!document.querySelector("[data-role=recovery]").hidden && document.querySelector("[data-role=recovery]").dataset.session',
                                              10000, 'the recovery offer');
    assert.equal(offered, session);
    await second.page.evaluate('document.querySelector("[data-action=recover]").click()');
    const name = await second.page.waitFor('document.querySelector("[data-role=attachments] [data-name^=recovered-]")?.dataset.name',
                                           20000, 'the recovered attachment');
    // Recovered through the same mix as a stopped recording: an .m4a that states its duration.
    assert.equal(name, `recovered-${session}.m4a`);
    assertTone(findFile(path.join(dataDir(home), 'attachments', noteId), name), 'aac', 2, 7.5);
    assert.deepEqual(sessionsOnDisk(home), [], 'the recovered session is discarded');
  } finally {
    await stopApp(second);
  }
});

test('closing the window mid-recording saves the recording before the window goes', async () => {
  const home = fs.mkdtempSync(path.join(work, 'close-'));
  const app = await startApp(home);
  try {
    const noteId = await newMeetingNote(app.page);
    await record(app.page);
    await sleep(3000);
    const [window] = run('xdotool', ['search', '--onlyvisible', '--pid', String(app.child.pid)]).split('\n');
    run('python3', [new URL('./close_window.py', import.meta.url).pathname, window]);
    const exit = await Promise.race([app.exited, sleep(14000).then(() => 'still running')]);
    assert.notEqual(exit, 'still running', 'the window closed once the page had saved');
    const saved = fs.readdirSync(path.join(dataDir(home), 'attachments', noteId));
    assert.equal(saved.length, 1);
    assert.match(saved[0], /meeting-rec_[0-9a-f]{32}\.(m4a|webm)$/);
    assertTone(path.join(dataDir(home), 'attachments', noteId, saved[0]), saved[0].endsWith('.m4a') ? 'aac' : 'opus', 2, 4.5);
    assert.deepEqual(sessionsOnDisk(home), []);
  } finally {
    await stopApp(app);
  }
});
