// Organising notes and their files in the shipped application under Xvfb, as a user does it with
// clicks and keys (xdotool): a notebook made, renamed and deleted, a new note in the notebook
// being shown; a meeting note that plays its recording in place and seeks in it; a file dragged
// from a file manager onto a note, listed by its own name.
// Runs its own Xvfb; needs QUORIX_APP (the executable). Screenshots go to QUORIX_SCREENSHOTS.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';
import { setTimeout as sleep } from 'node:timers/promises';
import { CASE_LIMIT, EDITOR_READY, lastOutput, pageSession, serverFetch, stopApp, WAIT_MS } from './app_runner.mjs';
import { screenPointOf } from './x_input.mjs';


const suite = pageSession('organise');
const { x } = suite;

async function launch(name, prepare = () => {}) {
  const home = suite.newHome(name);
  prepare(home);
  const app = await suite.launch(home);
  const id = await x.windowNamed(app.child.pid, /^(Quorix|.* — Quorix)$/);
  x.run('xdotool', ['windowsize', id, '1280', '800', 'windowmove', id, '0', '0']);
  x.focus(id);
  await sleep(300);
  return { app, home, page: app.page };
}

async function api(page, route, options) {
  const response = await serverFetch(page, route, options);
  return { status: response.status, body: await response.json() };
}

const click = async (page, selector) => x.click(...await screenPointOf(page, selector));
const texts = (page, selector) => page.evaluate(`[...document.querySelectorAll(${JSON.stringify(selector)})].map((e) => e.textContent)`);

test('a notebook is made, a new note goes into it, it is renamed with its note and deleted into the trash', CASE_LIMIT, async () => {
  const { app, page } = await launch('notebooks');
  try {
    // With all notes shown, only a new notebook can be made.
    assert.equal(await page.evaluate('document.querySelector("[data-role=notebook-tools]").textContent'), 'New notebook');
    await click(page, '[data-action=new-notebook]');
    await page.waitFor('document.activeElement?.dataset.role === "notebook-name"', 5000, 'the name field');
    x.type('Projcts');
    x.key('Return');
    await page.waitFor('document.querySelector("[data-notebook=\\"Projcts\\"]")?.closest("li").classList.contains("selected")', 5000, 'the new notebook, shown');

    await click(page, '[data-action=new-note]');
    const noteId = await page.waitFor(EDITOR_READY, WAIT_MS, 'the new note');
    assert.equal(await page.evaluate('document.querySelector("[data-role=notebook]").value'), 'Projcts', 'the new note is in the notebook shown');
    assert.deepEqual(await page.evaluate('[...document.querySelectorAll("[data-role=notes] [data-note]")].map((e) => e.dataset.note)'), [noteId]);
    await page.evaluate('document.querySelector("[data-role=title]").focus()');
    x.type('Roadmap');
    await page.waitFor('document.querySelector("[data-role=save-state]").dataset.state === "saved"', WAIT_MS, 'the title saved');

    // The typo mended: the notebook and its note take the new name.
    await click(page, '[data-action=rename-notebook]');
    await page.waitFor('document.activeElement?.dataset.role === "notebook-name"', 5000, 'the rename field');
    x.key('ctrl+a');
    x.type('Projects');
    x.key('Return');
    await page.waitFor('document.querySelector("[data-notebook=\\"Projects\\"]") && !document.querySelector("[data-notebook=\\"Projcts\\"]")', 5000, 'the renamed notebook');
    await page.waitFor('document.querySelector("[data-role=notebook]")?.value === "Projects"', 5000, 'the open note in the renamed notebook');
    assert.equal((await api(page, `/notes/${noteId}`)).body.notebook, 'Projects');
    assert.equal((await api(page, `/notes/${noteId}`)).body.title, 'Roadmap', 'what was typed stays');
    // The notebook is chosen from a list that has the meeting notebook under its shown name.
    const choices = await page.evaluate('[...document.querySelector("[data-role=notebook]").options].map((o) => [o.value, o.textContent])');
    assert.deepEqual(choices.find(([value]) => value === 'Projects'), ['Projects', 'Projects']);
    x.screenshot('organise-01-notebooks');

    await click(page, '[data-action=delete-notebook]');
    await page.waitFor('document.querySelector("[data-role=notebook-confirm]")', 5000, 'the confirmation');
    assert.match(await page.evaluate('document.querySelector("[data-role=notebook-confirm]").textContent'), /1 notes go to the trash|1 条笔记/);
    assert.equal((await api(page, `/notes/${noteId}`)).body.trashed_at, null, 'nothing happens before the user confirms');
    await click(page, '[data-role=notebook-confirm] [data-choice=delete]');
    await page.waitFor('!document.querySelector("[data-notebook=\\"Projects\\"]") && !document.querySelector("[data-note-id]")', 5000, 'the notebook gone');
    const trashed = (await api(page, '/trash')).body;
    assert.deepEqual(trashed.map((n) => [n.id, n.title]), [[noteId, 'Roadmap']], 'its note is in the trash');
  } finally {
    await stopApp(app);
  }
});

test('a meeting note plays its recording in place, shows its length and seeks; the attachment view names it readably', CASE_LIMIT, async () => {
  const { app, home, page } = await launch('playback');
  try {
    const recording = path.join(home, 'tone.m4a');
    execFileSync('ffmpeg', ['-loglevel', 'error', '-y', '-f', 'lavfi', '-i', 'sine=frequency=440:duration=5', '-c:a', 'aac', recording]);
    await click(page, '[data-action=new-meeting]');
    const noteId = await page.waitFor(EDITOR_READY, WAIT_MS, 'the meeting note');
    // The recording as the recorder stores it when it stops.
    const upload = await api(page, `/notes/${noteId}/attachments?name=meeting-rec_1a2b3c.m4a`, { method: 'POST', body: fs.readFileSync(recording) });
    assert.equal(upload.status, 201);
    await page.evaluate(`window.dispatchEvent(new CustomEvent('quorix:note-changed', { detail: { noteId: ${JSON.stringify(noteId)} } }))`);
    await page.waitFor('document.querySelector("[data-role=attachments] audio")', WAIT_MS, 'the player');
    assert.match(await page.evaluate('document.querySelector("[data-role=attachments] .attachment-name").textContent'), /^Meeting recording |^会议录音 /);
    await page.waitFor('document.querySelector("[data-role=audio-length]").textContent !== ""', 15000, 'the length')
      .catch(async (error) => assert.fail(`${error.message}: ${await page.evaluate('JSON.stringify({ e: document.querySelector("[data-role=attachments] audio").error?.message, s: document.querySelector("[data-role=attachments] audio").readyState })')}`));
    const duration = await page.evaluate('document.querySelector("[data-role=attachments] audio").duration');
    assert.ok(Math.abs(duration - 5) < 0.2, `duration ${duration}`);
    assert.match(await page.evaluate('document.querySelector("[data-role=audio-length]").textContent'), /0:05/);
    // Seeking asks the server for a range of the file.
    await page.evaluate(`new Promise((resolve, reject) => { const audio = document.querySelector("[data-role=attachments] audio");
      audio.addEventListener("seeked", resolve, { once: true }); audio.addEventListener("error", () => reject(new Error(audio.error?.message)), { once: true });
      audio.currentTime = 4; })`);
    assert.ok(Math.abs(await page.evaluate('document.querySelector("[data-role=attachments] audio").currentTime') - 4) < 0.5);
    x.screenshot('organise-02-recording');

    await click(page, '[data-view=attachments]');
    await page.waitFor('document.querySelector("[data-role=attachments-view] [data-name]")', WAIT_MS, 'the attachment view');
    const shown = await texts(page, '[data-role=attachments-view] .attachment-name');
    assert.equal(shown.length, 1);
    assert.doesNotMatch(shown[0], /rec_1a2b3c/, 'no internal id');
    assert.ok(await page.evaluate('document.querySelector("[data-role=attachments-view] audio") !== null'));
  } finally {
    await stopApp(app);
  }
});

// The open dialog of GTK, once shown: the file's path typed into its location field, as a user may.
async function chooseInDialog(title, file) {
  let dialog;
  for (let i = 0; i < 100 && !dialog; i++) {
    await sleep(100);
    try {
      dialog = execFileSync('xdotool', ['search', '--onlyvisible', '--name', title], suite.onDisplay()).trim().split('\n')[0];
    } catch {
      // not shown yet
    }
  }
  assert.ok(dialog, 'the open dialog did not open');
  x.run('xdotool', ['windowfocus', '--sync', dialog]);
  await sleep(300);
  x.key('ctrl+l');
  x.type(file);
  await sleep(300);
  x.key('Return');
}

test('files are attached under their own names: dropped from the file manager, or chosen in the open dialog', CASE_LIMIT, async () => {
  const { app, home, page } = await launch('attach');
  let dragger;
  try {
    const file = path.join(home, 'Q3 report (final).pdf');
    fs.writeFileSync(file, '%PDF-1.4 quarterly');
    await click(page, '[data-action=new-note]');
    const noteId = await page.waitFor(EDITOR_READY, WAIT_MS, 'the new note');
    dragger = await x.dragFiles([file], page, '[data-role=body]');
    await page.waitFor('document.querySelector("[data-role=attachments] [data-name=\\"Q3 report (final).pdf\\"]")', WAIT_MS, 'the dropped file listed')
      .catch(async (error) => assert.fail(`${error.message}: ${await page.evaluate('document.querySelector("[data-note-id]").textContent')}`));
    assert.match(await page.evaluate('document.querySelector("[data-role=attachments]").textContent'), /Q3 report \(final\)\.pdf \(18 B\)/);
    assert.equal(await page.evaluate('document.querySelector("[data-role=body]").innerHTML'), '', 'the drop puts no file link into the text');
    const [stored] = (await api(page, `/notes/${noteId}/attachments`)).body;
    assert.equal(fs.readFileSync(stored.path, 'utf8'), '%PDF-1.4 quarterly');
    x.screenshot('organise-03-dropped-file');

    const chosen = path.join(home, 'minutes.txt');
    fs.writeFileSync(chosen, 'decisions');
    await click(page, '[data-action=attach]');
    await chooseInDialog('选择要附加的文件|Choose files to attach', chosen);
    await page.waitFor('document.querySelector("[data-role=attachments] [data-name=\\"minutes.txt\\"]")', WAIT_MS, 'the chosen file listed')
      .catch(async (error) => {
        x.screenshot('organise-04-dialog-failed');
        assert.fail(`${error.message}: ${await page.evaluate('document.querySelector("[data-note-id]").textContent')}`);
      });
    assert.deepEqual((await api(page, `/notes/${noteId}/attachments`)).body.map((a) => a.name), ['Q3 report (final).pdf', 'minutes.txt']);
  } finally {
    dragger?.kill();
    await stopApp(app);
  }
});

// A program of the test's own as the desktop's default application for plain text, found by GIO
// through the launch's XDG_DATA_HOME and XDG_CONFIG_HOME: it writes the path it was given.
function registerTextHandler(home) {
  const program = path.join(home, 'open-text.sh');
  fs.writeFileSync(program, `#!/bin/sh\nprintf '%s\\n' "$@" > '${path.join(home, 'opened.txt')}.part'\nmv '${path.join(home, 'opened.txt')}.part' '${path.join(home, 'opened.txt')}'\n`, { mode: 0o755 });
  fs.mkdirSync(path.join(home, 'data', 'applications'), { recursive: true });
  fs.writeFileSync(path.join(home, 'data', 'applications', 'quorix-test-open-text.desktop'),
    `[Desktop Entry]\nType=Application\nName=Test text opener\nExec=${program} %f\nMimeType=text/plain;\nNoDisplay=true\n`);
  fs.mkdirSync(path.join(home, 'config'), { recursive: true });
  fs.writeFileSync(path.join(home, 'config', 'mimeapps.list'),
    '[Default Applications]\ntext/plain=quorix-test-open-text.desktop\napplication/x-desktop=quorix-test-open-text.desktop\n');
}

async function waitForFile(file, timeout) {
  for (const end = Date.now() + timeout; Date.now() < end; await sleep(100)) {
    if (fs.existsSync(file)) return fs.readFileSync(file, 'utf8');
  }
  return null;
}

test("Open starts the desktop's default application with the attachment, from the attachment view and the note; a launcher is refused", CASE_LIMIT, async () => {
  const { app, home, page } = await launch('open', registerTextHandler);
  const marker = path.join(home, 'opened.txt');
  try {
    await click(page, '[data-action=new-note]');
    const noteId = await page.waitFor(EDITOR_READY, WAIT_MS, 'the new note');
    for (const [name, body] of [['minutes.txt', 'decisions'], ['start.desktop', '[Desktop Entry]\nType=Application\nExec=touch pwned\n']]) {
      assert.equal((await api(page, `/notes/${noteId}/attachments?name=${name}`, { method: 'POST', body })).status, 201);
    }
    const stored = Object.fromEntries((await api(page, `/notes/${noteId}/attachments`)).body.map((a) => [a.name, a.path]));

    await click(page, '[data-view=attachments]');
    await page.waitFor('document.querySelector("[data-role=attachments-view] [data-name=\\"minutes.txt\\"] [data-action=open-attachment]")', WAIT_MS, 'the attachment view');
    await click(page, '[data-role=attachments-view] [data-name="minutes.txt"] [data-action=open-attachment]');
    const opened = await waitForFile(marker, 15000);
    assert.ok(opened !== null, `the default application did not start: ${lastOutput(home)}`);
    assert.equal(opened, `${stored['minutes.txt']}\n`);
    fs.rmSync(marker);

    // Even with a handler registered for it, a launcher is not handed over: the row says why.
    await click(page, '[data-role=attachments-view] [data-name="start.desktop"] [data-action=open-attachment]');
    await page.waitFor('!document.querySelector("[data-role=attachments-view] [data-name=\\"start.desktop\\"] [data-role=open-error]").hidden', WAIT_MS, 'the refusal');
    assert.match(await page.evaluate('document.querySelector("[data-role=attachments-view] [data-name=\\"start.desktop\\"] [data-role=open-error]").textContent'),
      /^(Could not open "start\.desktop"|无法打开“start\.desktop”).*never started/);
    await sleep(1000);
    assert.equal(fs.existsSync(marker), false);
    x.screenshot('organise-05-open-refused');

    // The same button beside the note's own attachments.
    await click(page, '[data-view=notes]');
    await page.waitFor('document.querySelector("[data-role=attachments] [data-name=\\"minutes.txt\\"] [data-action=open-attachment]")', WAIT_MS, "the note's attachments");
    await click(page, '[data-role=attachments] [data-name="minutes.txt"] [data-action=open-attachment]');
    assert.equal(await waitForFile(marker, 15000), `${stored['minutes.txt']}\n`);
  } finally {
    await stopApp(app);
  }
});
