// Export of a note into Downloads: file names that fit and are free.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { exportName, freeFileName, MAX_NAME_BYTES, noteHtml, writeFileBody } from '../../src/editor/export.js';
import { TODO_BODY } from '../../src/store/todo.js';

test('free file names in Downloads', async () => {
  const taken = (names) => async (name) => names.includes(name);
  const hundred = Array.from({ length: 100 }, (_, i) => `plan (${i + 1}).html`);
  const cases = [
    ['plan.html', [], 'plan.html'],
    ['plan.html', ['plan.html'], 'plan (1).html'],
    ['plan.html', ['plan.html', 'plan (1).html', 'plan (2).html'], 'plan (3).html'],
    ['plan.html', ['plan.html', ...hundred], 'plan (1700000000000).html'],
    ['README', ['README'], 'README (1)'],
    ['.profile', ['.profile'], '.profile (1)'],
    ['a.tar.gz', ['a.tar.gz'], 'a.tar (1).gz'],
  ];
  for (const [name, names, expected] of cases) {
    assert.equal(await freeFileName(name, taken(names), () => 1700000000000), expected, `${name} with ${names.length} taken`);
  }
  assert.equal(exportName('a/b: c?', 'Untitled'), 'a_b_ c_.html');
  assert.equal(exportName('  ', 'Untitled'), 'Untitled.html');
  const body = writeFileBody('/d/x.html', new Uint8Array([65, 0, 66]));
  const zero = body.indexOf(0);
  assert.deepEqual(JSON.parse(Buffer.from(body.subarray(0, zero)).toString()), { path: '/d/x.html' });
  assert.deepEqual([...body.subarray(zero + 1)], [65, 0, 66]);
});

test('export names fit one file-system name with any number added, cut on whole characters', () => {
  const bytes = (text) => Buffer.byteLength(text);
  const family = '👨‍👩‍👧';
  const cases = [
    ['84 CJK characters', '会'.repeat(84), '会'.repeat(78)],
    ['emoji', '😀'.repeat(100), '😀'.repeat(58)],
    ['a family emoji is one character', family.repeat(20), family.repeat(13)],
    ['accents stay with their letter', 'e\u0301'.repeat(100), 'e\u0301'.repeat(78)],
    ['short titles are whole', 'Plan 😀', 'Plan 😀'],
    ['a lone half of a pair', 'a\ud83db', 'a_b'],
  ];
  for (const [what, title, stem] of cases) {
    const name = exportName(title, 'Untitled');
    assert.equal(name, `${stem}.html`, what);
    assert.ok(bytes(name.replace('.html', ' (1700000000000).html')) <= MAX_NAME_BYTES, what);
    // The name travels to the shell as JSON text: it must survive it.
    assert.equal(JSON.parse(JSON.stringify(name)), name, what);
    assert.equal(Buffer.from(name).toString(), name, what);
  }
});

test('an exported note carries the style that draws its checklist boxes, ticked and not', () => {
  const html = noteHtml('Plan <b>', TODO_BODY.replace('data-done="false"', 'data-done="true"'));
  assert.match(html, /<h1>Plan &lt;b&gt;<\/h1>/);
  const style = /<style>([\s\S]*)<\/style>[\s\S]*<ul data-todo/.exec(html)?.[1];
  assert.ok(style, 'a style sheet before the text');
  assert.match(style, /ul\[data-todo\] \{ list-style: none;/);
  assert.match(style, /ul\[data-todo\] > li::before \{ content: "☐"/);
  assert.match(style, /li\[data-done=true\]::before \{ content: "☑"/);
});
