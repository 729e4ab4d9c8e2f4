// Attachments as the page names and plays them, and files attached from paths.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { attachmentLabel, formatDuration, isPlayable } from '../../src/attachments/label.js';
import { attachFiles, chooseFiles } from '../../src/editor/attachments.js';

test('a recording shows when it was made, not its internal id; other files show their own names', () => {
  const when = '2026-03-04T05:06:07.000Z';
  const local = new Date(when).toLocaleString();
  const cases = [
    [{ name: 'meeting-3f2a9c.m4a', created_at: when }, `Meeting recording ${local}`],
    [{ name: 'meeting-3f2a9c.webm', created_at: when }, `Meeting recording ${local}`],
    [{ name: 'recovered-rec_3f2a9c.m4a', created_at: when }, `Meeting recording ${local}`],
    [{ name: 'meeting notes.m4a', created_at: when }, 'meeting notes.m4a'],
    [{ name: 'meeting-plan.pdf', created_at: when }, 'meeting-plan.pdf'],
    [{ name: 'Q3 report.pdf', created_at: when }, 'Q3 report.pdf'],
    [{ name: 'meeting-x.m4a', created_at: 'not a time' }, 'Meeting recording'],
  ];
  for (const [item, wanted] of cases) assert.equal(attachmentLabel(item), wanted, item.name);
  assert.equal(isPlayable({ name: 'a.M4A', url: 'http://127.0.0.1/x' }), true);
  assert.equal(isPlayable({ name: 'a.m4a' }), false, 'nothing to play without a read link');
  assert.equal(isPlayable({ name: 'a.pdf', url: 'http://127.0.0.1/x' }), false);
});

test('lengths read as a clock; unknown ones are left out', () => {
  const cases = [[0, '0:00'], [7.4, '0:07'], [59.6, '1:00'], [750, '12:30'], [3723, '1:02:03'], [Infinity, ''], [NaN, ''], [-1, '']];
  for (const [seconds, wanted] of cases) assert.equal(formatDuration(seconds), wanted, String(seconds));
});

test('files are attached one by one; each failure names its file, a too large one says the limit', async () => {
  const copied = [];
  const copy = async (noteId, path) => {
    if (path.endsWith('big.iso')) throw Object.assign(new Error('attachment too large'), { status: 413 });
    if (path.endsWith('gone.txt')) throw Object.assign(new Error('no such file'), { status: 404 });
    copied.push([noteId, path]);
  };
  const failures = await attachFiles('n1', ['/home/u/a.pdf', '/home/u/big.iso', '/home/u/gone.txt', '/home/u/b.txt'], copy);
  assert.deepEqual(copied, [['n1', '/home/u/a.pdf'], ['n1', '/home/u/b.txt']], 'a failure does not stop the others');
  assert.deepEqual(failures, ['"big.iso" is too large: an attachment holds at most 64 MB', 'Could not attach "gone.txt": no such file']);
});

test('the open dialog\'s answer as paths: one, several or none', async () => {
  const cases = [[null, []], ['/a', ['/a']], [['/a', '/b'], ['/a', '/b']], [[7, '/a'], ['/a']]];
  for (const [answer, wanted] of cases) {
    let asked;
    const paths = await chooseFiles(async (name, args) => { asked = [name, args.options.multiple]; return answer; });
    assert.deepEqual(paths, wanted, JSON.stringify(answer));
    assert.deepEqual(asked, ['plugin:dialog|open', true]);
  }
});
