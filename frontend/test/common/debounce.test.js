// Saving while typing: once the typing pauses, at once on flush.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { debounced } from '../../src/common/debounce.js';

test('typing is saved once it pauses; flush saves at once; nothing pending, nothing saved', () => {
  let now = 0;
  const timers = new Map();
  let next = 1;
  const fake = {
    setTimeout: (fn, ms) => { timers.set(next, { fn, at: now + ms }); return next++; },
    clearTimeout: (id) => timers.delete(id),
  };
  const advance = (ms) => {
    now += ms;
    for (const [id, timer] of [...timers]) if (timer.at <= now) { timers.delete(id); timer.fn(); }
  };
  let saves = 0;
  const save = debounced(() => { saves += 1; }, 600, fake);
  save(); advance(300); save(); advance(300); save(); advance(599);
  assert.equal(saves, 0);
  advance(1);
  assert.equal(saves, 1);
  save();
  save.flush();
  assert.equal(saves, 2);
  save.flush();
  advance(1000);
  assert.equal(saves, 2);
});
