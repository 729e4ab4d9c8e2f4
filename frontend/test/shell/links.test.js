// Links that may leave the page.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { openableLink } from '../../src/shell/links.js';

test('links: only http, https and mailto leave the page', () => {
  const cases = [
    ['https://example.com/a?b', 'https://example.com/a?b'], ['HTTP://example.com', 'http://example.com/'],
    ['mailto:a@example.com', 'mailto:a@example.com'], ['javascript:alert(1)', null], ['file:///etc/passwd', null],
    ['quorix://localhost/index.html', null], ['/relative', null], ['', null],
  ];
  for (const [href, expected] of cases) assert.equal(openableLink(href), expected, href);
});
