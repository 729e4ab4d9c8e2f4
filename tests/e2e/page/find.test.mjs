// Finding and ordering notes in the shipped application under Xvfb, as a user does it: the
// Search Notes shortcut of the menu, words typed into the search field (keys through xdotool)
// and the note opened from its result; Ctrl+F in a note marks every match without changing the
// stored text; the list sorted by title, kept in order while a title is typed and remembered at
// the next start; the task view fed without the list's bodies.
// Runs its own Xvfb; needs QUORIX_APP (the executable).
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { setTimeout as sleep } from 'node:timers/promises';
import { CASE_LIMIT, pageSession, serverFetch, stopApp, WAIT_MS } from './app_runner.mjs';


const suite = pageSession('find');
const { x } = suite;
let home;
let app;
const notes = {};

const launch = () => suite.launch(home);
const api = async (route, options) => (await serverFetch(app.page, route, options)).json();
const json = (value) => ({ method: 'POST', headers: { 'Content-Type': 'application/json' }, body: JSON.stringify(value) });
const listedTitles = () => app.page.evaluate('[...document.querySelectorAll("[data-role=notes] .note-item-title")].map((e) => e.textContent)');

async function focusMain() {
  const id = await x.windowNamed(app.child.pid, /Quorix/);
  x.run('xdotool', ['windowsize', id, '1280', '800', 'windowmove', id, '0', '0']);
  x.focus(id);
  await sleep(300);
}

suite.setUp(async () => {
  home = suite.newHome();
  // The notes are made on the server of a first start; the second start lists them.
  app = await launch();
  const made = [
    ['budget', 'banana budget', '<p>Quarterly <b>plan</b>ning for the team</p>'],
    ['apple', 'Apple pie', '<p>Apples, apples and more apples.</p>'],
    ['meeting', '会议记录', '<p>讨论了预算</p>'],
    ['todo', 'Chores', '<ul data-todo=""><li data-done="false">sweep the floor</li></ul>'],
  ];
  for (const [name, title, body] of made) notes[name] = await api('/notes', json({ title, body }));
  await stopApp(app);
  app = await launch();
  await app.page.waitFor('document.querySelectorAll("[data-role=notes] li").length === 4', WAIT_MS, 'the four notes');
});

test('Search Notes from the menu shortcut: typed words find the note, matches marked, a click opens it', CASE_LIMIT, async () => {
  await focusMain();
  x.key('ctrl+shift+f');
  await app.page.waitFor('document.activeElement?.dataset.role === "note-search"', 5000, 'the focused search field');
  x.type('quarterly plan');
  await app.page.waitFor('document.querySelectorAll("[data-role=notes] li").length === 1 && document.querySelector("[data-role=snippet] mark")', 5000, 'one result');
  const result = await app.page.evaluate(`(() => { const li = document.querySelector("[data-role=notes] li");
    return { id: li.dataset.note, marks: [...li.querySelectorAll("mark")].map((m) => m.textContent), snippet: li.querySelector("[data-role=snippet]").textContent,
             scripts: li.querySelectorAll("script, b").length }; })()`);
  assert.deepEqual(result, { id: notes.budget.id, marks: ['Quarterly', 'plan'], snippet: 'Quarterly planning for the team', scripts: 0 });

  // Chinese words are found too; the answer to the last text typed is the one shown.
  await app.page.evaluate(`(() => { const input = document.querySelector("[data-role=note-search]");
    input.value = "预算"; input.dispatchEvent(new Event("input")); })()`);
  await app.page.waitFor(`document.querySelector("[data-role=notes] li")?.dataset.note === "${notes.meeting.id}"`, 5000, 'the meeting note');
  assert.equal(await app.page.evaluate('document.querySelector("[data-role=snippet] mark").textContent'), '预算');

  await app.page.evaluate('document.querySelector("[data-role=notes] li button").click()');
  await app.page.waitFor(`document.querySelector("[data-note-id]")?.dataset.noteId === "${notes.meeting.id}"`, 5000, 'the note opened');

  // Escape in the field brings the whole list back.
  await app.page.evaluate('document.querySelector("[data-role=note-search]").focus()');
  x.key('Escape');
  await app.page.waitFor('document.querySelectorAll("[data-role=notes] li").length === 4', 5000, 'the list again');
});

test('Ctrl+F in a note marks each match and walks through them; the stored note stays as it was', CASE_LIMIT, async () => {
  await app.page.evaluate(`document.querySelector('[data-note="${notes.apple.id}"] button').click()`);
  await app.page.waitFor(`document.querySelector("[data-note-id]")?.dataset.noteId === "${notes.apple.id}"`, 5000, 'the apple note');
  await focusMain();
  await app.page.evaluate('document.querySelector("[data-role=body]").focus()');
  x.key('ctrl+f');
  await app.page.waitFor('document.activeElement?.dataset.role === "find-input"', 5000, 'the find field');
  x.type('apples');
  await app.page.waitFor('document.querySelector("[data-role=find-count]").textContent === "1/3"', 5000, 'three matches');
  x.key('Return');
  await app.page.waitFor('document.querySelector("[data-role=find-count]").textContent === "2/3"', 5000, 'the second match');
  const marked = await app.page.evaluate('CSS.highlights.get("quorix-find").size');
  assert.equal(marked, 3);
  assert.equal(await app.page.evaluate('document.querySelector("[data-role=body]").innerHTML'), '<p>Apples, apples and more apples.</p>');
  x.key('Escape');
  await app.page.waitFor('document.querySelector("[data-role=find-bar]").hidden && !CSS.highlights.has("quorix-find")', 5000, 'the bar closed');
  const stored = await api(`/notes/${notes.apple.id}`);
  assert.equal(stored.body, '<p>Apples, apples and more apples.</p>');
  assert.equal(stored.revision, 1);
});

test('sort by title: kept in order while a title is typed, remembered at the next start', CASE_LIMIT, async () => {
  await app.page.evaluate(`(() => { const sort = document.querySelector("[data-role=note-sort]");
    sort.value = "title"; sort.dispatchEvent(new Event("change")); })()`);
  // Chinese titles by pinyin: before Latin ones when the page speaks Chinese, after them otherwise.
  const chinese = (await app.page.evaluate('document.documentElement.lang')).startsWith('zh');
  const byTitle = (latin) => (chinese ? ['会议记录', ...latin] : [...latin, '会议记录']);
  assert.deepEqual(await listedTitles(), byTitle(['Apple pie', 'banana budget', '☑ Chores']));

  // The open note (apple) renamed: it moves as the title is typed.
  await focusMain();
  await app.page.evaluate('(() => { const title = document.querySelector("[data-role=title]"); title.focus(); title.select(); })()');
  x.type('Zest');
  const renamed = byTitle(['banana budget', '☑ Chores', 'Zest']);
  await app.page.waitFor(`document.querySelector("[data-role=notes] li:nth-child(${renamed.indexOf('Zest') + 1}) .note-item-title")?.textContent === "Zest"`,
                         5000, 'the renamed note in place');
  assert.deepEqual(await listedTitles(), renamed);
  await app.page.waitFor('document.querySelector("[data-role=save-state]")?.dataset.state === "saved"', WAIT_MS, 'the saved title');

  await stopApp(app);
  app = await launch();
  await app.page.waitFor('document.querySelectorAll("[data-role=notes] li").length === 4', WAIT_MS, 'the notes after the restart');
  assert.equal(await app.page.evaluate('document.querySelector("[data-role=note-sort]").value'), 'title');
  assert.deepEqual(await listedTitles(), renamed);
});

test('the task view shows the to-do list while the list is read without bodies', CASE_LIMIT, async () => {
  const listed = await api('/notes');
  assert.ok(listed.every((note) => !('body' in note)));
  await app.page.evaluate("window.dispatchEvent(new CustomEvent('quorix:menu', { detail: 'goto_task' }))");
  await app.page.waitFor(`document.querySelector('[data-task-note="${notes.todo.id}"]')`, 5000, 'the to-do list');
  assert.equal(await app.page.evaluate('document.querySelector("[data-task-note] li span").textContent'), 'sweep the floor');
});
