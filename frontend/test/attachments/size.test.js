// File sizes as the attachments view shows them.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { formatSize } from '../../src/attachments/size.js';

test('sizes in bytes, KB and MB, each unit from its first whole value', () => {
  const cases = [
    [0, '0 B'], [1023, '1023 B'], [1024, '1.0 KB'], [1536, '1.5 KB'],
    [1024 * 1024, '1.0 MB'], [5.25 * 1024 * 1024, '5.3 MB'],
  ];
  for (const [bytes, expected] of cases) assert.equal(formatSize(bytes), expected, String(bytes));
});
