// The page's routes, from the window's address.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { parseRoute } from '../../src/app/route.js';

test('routes from hash and query', () => {
  const cases = [
    ['#/meeting/n_1', '?popout=1', { view: 'meeting', noteId: 'n_1', popout: true }],
    ['#/meeting/a%2Fb', '', { view: 'meeting', noteId: 'a/b', popout: false }],
    ['#/note/n_2?lang=zh-CN', '', { view: 'note', noteId: 'n_2', popout: false }],
    ['#/meeting/%E0%A4', '', { view: 'meeting', noteId: '%E0%A4', popout: false }],
    ['', '', { view: 'notes', noteId: null, popout: false }],
    ['#/elsewhere', '?popout=0', { view: 'notes', noteId: null, popout: false }],
  ];
  for (const [hash, search, want] of cases) assert.deepEqual(parseRoute(hash, search), want, hash);
});
