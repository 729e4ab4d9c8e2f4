// Labels, addresses and options of the note pop-out windows.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { parseRoute } from '../../src/app/route.js';
import { isPopoutLabel, popoutLabel, popoutOptions } from '../../src/windows/labels.js';

test('pop-out labels, addresses and options', () => {
  const cases = [
    ['n_0123abc', 'popout-n_0123abc'], ['a-b_C9', 'popout-a-b_C9'], ['a/b c.d', 'popout-a_b_c_d'],
    ['笔记', 'popout-__'], ['', 'popout-'],
  ];
  for (const [id, label] of cases) assert.equal(popoutLabel(id), label, id);
  const options = popoutOptions('a/b', 'Plan', { pathname: '/index.html', search: '?x=1' });
  assert.deepEqual(options, {
    label: 'popout-a_b', url: '/index.html?x=1#/popout/a%2Fb', title: 'Plan', width: 1000, height: 760,
    resizable: true, center: true, dragDropEnabled: false,
  });
  assert.deepEqual(parseRoute('#/popout/a%2Fb', ''), { view: 'popout', noteId: 'a/b', popout: false });
  assert.deepEqual(['popout-1', 'main', 'meeting-1', 'popout'].map(isPopoutLabel), [true, false, false, false]);
});
