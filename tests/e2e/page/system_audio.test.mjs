// The shipped application records the computer's own sound beside the microphone: the microphone
// is a virtual source over a null sink of this test that plays one tone, the default output
// plays another, and a recording made through the page's own controls with the system-audio
// setting on ends as an .m4a that holds both; with the setting off, only the microphone's.
// Needs DISPLAY and PULSE_SERVER (scripts/services.sh) and QUORIX_APP (the executable).
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';
import { setTimeout as sleep } from 'node:timers/promises';
import { CASE_LIMIT, dataDir, MEETING_READY, pageSession, stopApp, WAIT_MS } from './app_runner.mjs';
import { analyseTones, MIC_HZ, startTwoTones, SYSTEM_HZ } from './two_tones.mjs';

const SYSTEM_KEY = 'quorix.recording.systemAudio';

const suite = pageSession('system-audio', { display: false, pulseAudio: true });
let tones;

suite.setUp(() => {
  tones = startTwoTones(suite.work);
});

suite.tearDown(() => tones?.stop());

const click = (page, selector) => page.evaluate(`document.querySelector('${selector}').click()`);
const recorderState = 'document.querySelector(".recorder")?.dataset.state';
const attachmentNames = 'JSON.stringify([...document.querySelectorAll("[data-role=attachments] [data-name^=meeting-]")].map((e) => e.dataset.name))';

// Sets the page's system-audio setting through its checkbox (turning it on asks for the
// permission), then records about five seconds. Answers the new attachment's name and the
// seconds from the click on record to the click on stop.
async function recordWithSystemAudio(page, on) {
  const box = `[data-setting="${SYSTEM_KEY}"]`;
  if (await page.evaluate(`document.querySelector('${box}').checked`) !== on) await click(page, box);
  await page.waitFor(`localStorage.getItem("${SYSTEM_KEY}") === "${on ? '1' : '0'}"`, WAIT_MS, 'the system-audio setting');
  const before = JSON.parse(await page.evaluate(attachmentNames));
  const startedAt = Date.now();
  await click(page, '[data-action=record]');
  await page.waitFor(`${recorderState} === "recording"`, WAIT_MS, 'recording');
  // A loaded machine's capture may take a while to deliver its first samples; the microphone's
  // tone shows as about 9 %.
  await page.waitFor('parseFloat(document.querySelector(".recorder-level-bar").style.width) > 5', 30000,
                     'the level meter to show the microphone');
  await sleep(5000);
  await click(page, '[data-action=stop]');
  const seconds = (Date.now() - startedAt) / 1000;
  const name = await page.waitFor(`JSON.parse(${attachmentNames}).find((n) => !${JSON.stringify(before)}.includes(n))`,
                                  30000, 'the attachment');
  await page.waitFor(`${recorderState} === "idle"`, 5000, 'the recorder to be idle');
  return { name, seconds };
}

test('with system audio on, the saved recording holds the output\'s tone beside the microphone\'s', CASE_LIMIT, async (t) => {
  const home = suite.newHome();
  const app = await suite.launch(home, {}, MEETING_READY);
  try {
    await click(app.page, '[data-action=new-meeting]');
    const noteId = await app.page.waitFor(
      '!document.querySelector("[data-action=record]")?.disabled && document.querySelector("[data-note-id]")?.dataset.noteId',
      WAIT_MS, 'the recorder panel');
    // A null sink is no loudspeaker: the output counts as safe without the wired-headphones box.
    assert.equal(await app.page.evaluate('window.__QUORIX_IPC__.invoke("audio_output_kind")'), 'headset');

    const cases = [
      { system: true, present: [MIC_HZ, SYSTEM_HZ], absent: [] },
      { system: false, present: [MIC_HZ], absent: [SYSTEM_HZ] },
    ];
    for (const { system, present, absent } of cases) {
      const { name, seconds } = await recordWithSystemAudio(app.page, system);
      const messages = await app.page.evaluate('document.querySelector("[data-role=messages]").textContent');
      assert.match(name, /^meeting-rec_[0-9a-f]{32}\.m4a$/, `${name}; messages: ${messages}`);
      const folder = path.join(dataDir(home), 'attachments', noteId);
      const stored = fs.readdirSync(folder, { recursive: true }).find((entry) => entry.endsWith(name));
      assert.ok(stored, `${name} is on disk`);
      const { codec, duration, levels, holds, what: found } = analyseTones(path.join(folder, stored));
      const what = `system audio ${system ? 'on' : 'off'}: ${found}; messages: ${messages}`;
      t.diagnostic(what);
      assert.equal(codec, 'aac', what);
      assert.ok(duration >= 4 && duration <= seconds + 1.5, `${what}; duration ${duration} s of ${seconds} s recorded`);
      for (const hz of present) assert.ok(holds(hz), `${hz} Hz missing; ${what}`);
      for (const hz of absent) assert.ok(levels[hz] < levels[MIC_HZ] / 20, `${hz} Hz should be absent; ${what}`);
    }
    assert.deepEqual(fs.readdirSync(path.join(dataDir(home), 'recordings')).filter((e) => e.startsWith('rec_')), [],
                     'the store keeps nothing of the saved recordings');
  } finally {
    await stopApp(app);
  }
});
