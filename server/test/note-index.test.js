'use strict';
// The search and task routes over HTTP: the index follows every stored change, survives old
// databases, and answers whatever a user types.
const assert = require('node:assert/strict');
const { test } = require('node:test');
const { startServer } = require('../test-support/notes-server');

const search = async (s, q, limit) => {
  const answer = await s.call('GET', `/search?q=${encodeURIComponent(q)}${limit ? `&limit=${limit}` : ''}`);
  assert.equal(answer.status, 200, `${q}: ${JSON.stringify(answer.body)}`);
  return answer.body;
};
const ids = (results) => results.map((note) => note.id);

test('search finds titles and bodies as typed: prefixes, case, CJK, every term, best match first', async (t) => {
  const s = await startServer();
  t.after(s.close);
  const make = async (title, body) => (await s.call('POST', '/notes', { title, body })).body;
  const budget = await make('Budget 2027', '<p>Quarterly <b>planning</b> for the team</p>');
  const minutes = await make('会议记录', '<p>讨论了预算和录音的问题</p><p>budget review</p>');
  const recipe = await make('Recipes', '<p>Bread &amp; butter</p><script>secretword</script>');
  const cases = [
    { q: 'budget', found: [budget.id, minutes.id] },  // the title match ranks first
    { q: 'BUDG', found: [budget.id, minutes.id] },
    { q: 'plan', found: [budget.id] },
    { q: 'planning team', found: [budget.id] },
    { q: 'planning bread', found: [] },
    { q: '预算', found: [minutes.id] },
    { q: '录音的问题', found: [minutes.id] },
    { q: '会议', found: [minutes.id] },
    { q: 'bread & butter', found: [recipe.id] },
    { q: 'amp', found: [] },
    { q: 'secretword', found: [] },
    { q: 'b>pl', found: [] },
  ];
  for (const { q, found } of cases) assert.deepEqual(ids(await search(s, q)), found, q);

  const [hit] = await search(s, 'planning');
  assert.equal(hit.title, 'Budget 2027');
  assert.equal('body' in hit, false);
  assert.deepEqual(hit.title_ranges, []);
  assert.equal(hit.snippet, 'Quarterly planning for the team');
  assert.deepEqual(hit.snippet_ranges.map(([a, b]) => hit.snippet.slice(a, b)), ['planning']);
  const [cjk] = await search(s, '会议 预算');
  assert.deepEqual(cjk.title_ranges.map(([a, b]) => cjk.title.slice(a, b)), ['会议']);
  assert.deepEqual(cjk.snippet_ranges.map(([a, b]) => cjk.snippet.slice(a, b)), ['预算']);

  assert.equal((await search(s, 'the', 1)).length, 1, 'limit');
  for (const [limit, count] of [['0', 1], ['-3', 1], ['abc', 2], ['99999', 2]]) {
    assert.equal((await search(s, 'budget', limit)).length, count, limit);
  }
});

test('hostile queries answer a list, never an error', async (t) => {
  const s = await startServer();
  t.after(s.close);
  const note = (await s.call('POST', '/notes', { title: 'He said "NEAR(x" -- * and OR', body: '<p>50% off_sale \\ back</p>' })).body;
  const hostile = [
    '"', '""', '"unclosed', '*', 'a*', '-', '-abc', 'NEAR(', 'NEAR(a b', 'near(abc, 3)', 'AND', 'OR OR',
    'NOT abc', '(', ')', '^', 'title:', 'title:abc', '{title body}: x', ':', '%', '_', '\\', "'", ';--',
    '\u0000', '\u0000abc', 'ab\u0000cd\u0007', '\ufffd', 'x'.repeat(10_000), Array.from({ length: 1500 }, (_, i) => `w${i}`).join(' '),
  ];
  for (const q of hostile) assert.ok(Array.isArray(await search(s, q)), q.slice(0, 20));
  const literal = [['"NEAR(x"', true], ['50%', true], ['0%', false], ['off_sa', true], ['%', false], ['\\', false], ['sai', true]];
  for (const [q, found] of literal) assert.deepEqual(ids(await search(s, q)), found ? [note.id] : [], q);
  assert.deepEqual(await search(s, ''), []);
  for (const raw of ['%ED%A0%80', '%', '%%22', 'a&q=b']) assert.equal((await s.call('GET', `/search?q=${raw}`)).status, 200, raw);
  assert.equal((await s.call('POST', '/search?q=x', {})).status, 405);
});

test('the index follows update, trash, restore and delete; the list tells to-do lists without bodies', async (t) => {
  const s = await startServer();
  t.after(s.close);
  const note = (await s.call('POST', '/notes', { title: 'Groceries', body: '<p>apples</p>' })).body;
  assert.deepEqual(ids(await search(s, 'apples')), [note.id]);

  await s.call('POST', `/notes/${note.id}`, { revision: 1, body: '<ul data-todo=""><li data-done="false">oranges</li></ul>' });
  assert.deepEqual(ids(await search(s, 'apples')), []);
  assert.deepEqual(ids(await search(s, 'oranges')), [note.id]);
  const [listed] = (await s.call('GET', '/notes')).body;
  assert.deepEqual([listed.todo, 'body' in listed], [true, false]);
  const tasks = (await s.call('GET', '/tasks')).body;
  assert.deepEqual(tasks.map((task) => [task.id, task.todo, task.body.includes('oranges')]), [[note.id, true, true]]);

  await s.call('POST', `/notes/${note.id}`, { revision: 2, title: 'Market' });
  assert.deepEqual(ids(await search(s, 'market')), [note.id]);
  assert.deepEqual(ids(await search(s, 'groceries')), []);

  await s.call('POST', `/notes/${note.id}/trash`);
  assert.deepEqual(ids(await search(s, 'oranges')), []);
  assert.deepEqual((await s.call('GET', '/tasks')).body, []);
  await s.call('POST', `/notes/${note.id}/restore`);
  assert.deepEqual(ids(await search(s, 'oranges')), [note.id]);

  await s.call('POST', `/notes/${note.id}/delete`);
  assert.deepEqual(ids(await search(s, 'oranges')), []);
  assert.equal(s.db.prepare('SELECT count(*) AS n FROM note_words').get().n, 0);
  assert.equal(s.db.prepare('SELECT count(*) AS n FROM note_index').get().n, 0);
});

test('an old database is indexed when it opens, and so are notes an older server changed since', async (t) => {
  const s = await startServer((db) => {
    db.exec(`CREATE TABLE notes (id TEXT PRIMARY KEY, notebook TEXT NOT NULL, title TEXT NOT NULL, body TEXT NOT NULL,
                                 created_at TEXT NOT NULL, updated_at TEXT NOT NULL)`);
    const insert = db.prepare("INSERT INTO notes VALUES (?, '', ?, ?, '2024-01-01T00:00:00.000Z', '2024-01-01T00:00:00.000Z')");
    insert.run('old1', 'Old note', '<p>legacy words</p>');
    insert.run('old2', 'Old list', '<ul data-todo=""><li>milk</li></ul>');
  });
  t.after(s.close);
  assert.deepEqual(ids(await search(s, 'legacy')), ['old1']);
  assert.deepEqual((await s.call('GET', '/notes')).body.map((n) => [n.id, n.todo]), [['old2', true], ['old1', false]]);

  // Changes made behind the index's back (an older server) are seen on the next open.
  s.db.prepare("UPDATE notes SET body = '<p>fresh words</p>', revision = revision + 1 WHERE id = 'old1'").run();
  s.db.prepare("DELETE FROM notes WHERE id = 'old2'").run();
  const again = await s.reopen();
  t.after(again.close);
  assert.deepEqual(ids(await search(again, 'fresh')), ['old1']);
  assert.deepEqual(ids(await search(again, 'legacy')), []);
  assert.deepEqual(ids(await search(again, 'milk')), []);
});
