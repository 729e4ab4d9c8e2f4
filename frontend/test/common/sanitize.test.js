// The one gate for HTML from outside the page's own code.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { JSDOM } from 'jsdom';
import { ALLOWED_ATTR, ALLOWED_TAGS, createSanitizer } from '../../src/common/sanitize.js';
import { xssPayloads } from '../../../tests/e2e/page/xss_payloads.mjs';

const dom = new JSDOM('<!doctype html><body></body>');

const sanitizer = createSanitizer(dom.window);

// What may be left: the editor's elements and attributes, links to the web and mail, images.
function unsafeParts(root) {
  const found = [];
  for (const node of root.querySelectorAll('*')) {
    const tag = node.localName;
    if (!ALLOWED_TAGS.includes(tag) || node.namespaceURI !== 'http://www.w3.org/1999/xhtml') found.push(`<${tag}>`);
    for (const { name, value } of node.attributes) {
      if (!ALLOWED_ATTR.includes(name)) found.push(`${tag}[${name}]`);
      if (name === 'href' && !/^(https?:|mailto:)/i.test(value)) found.push(`${tag}[href=${value}]`);
      if (name === 'src' && !/^(https?:|data:image\/)/i.test(value)) found.push(`${tag}[src=${value}]`);
    }
  }
  return found;
}

// The HTML as text is parsed again where it is inserted (the editor's insertHTML): it must be as
// safe after that second parse as the nodes were.
function reparsed(html) {
  const template = dom.window.document.createElement('template');
  template.innerHTML = html;
  return template.content;
}

test('every known payload leaves nothing that can run, as nodes and as text parsed again', () => {
  const payloads = xssPayloads((n) => `top.ran(${n})`);
  assert.ok(payloads.length >= 30);
  for (const { name, html } of payloads) {
    assert.deepEqual(unsafeParts(sanitizer.fragment(html)), [], `${name} (nodes): ${html}`);
    const text = sanitizer.html(html);
    assert.deepEqual(unsafeParts(reparsed(text)), [], `${name} (text): ${text}`);
  }
});

test('nothing runs when the sanitised payloads enter a live document', async () => {
  const live = new JSDOM('<!doctype html><body></body>', { runScripts: 'dangerously' });
  const ran = [];
  live.window.ran = (n) => ran.push(n);
  const own = createSanitizer(live.window);
  for (const { html } of xssPayloads((n) => `top.ran(${n})`)) {
    live.window.document.body.append(own.fragment(html));
    live.window.document.body.insertAdjacentHTML('beforeend', own.html(html));
  }
  for (const node of live.window.document.querySelectorAll('*')) node.dispatchEvent(new live.window.Event('mouseover'));
  await new Promise((resolve) => setTimeout(resolve, 50));
  assert.deepEqual(ran, []);
  // The same payloads without the sanitiser do run here: the check can see a script run.
  live.window.document.body.insertAdjacentHTML('beforeend', '<p onmouseover="top.ran(99)">x</p>');
  live.window.document.body.lastChild.dispatchEvent(new live.window.Event('mouseover'));
  assert.deepEqual(ran, [99]);
});

test('what the editor makes is kept as it is', () => {
  const cases = [
    '<h1>Title</h1><h2>Part</h2><p><b>bold</b> <i>it</i> <u>u</u> <s>s</s></p>',
    '<ul data-todo=""><li data-done="true">done</li><li data-done="false">open</li></ul>',
    '<ol><li>one</li></ol><blockquote>q</blockquote><pre><code>x = 1</code></pre><hr>',
    '<p><a href="https://example.com/a?b=1">web</a> <a href="mailto:a@example.com">mail</a></p>',
    '<p><img src="data:image/png;base64,iVBORw0KGgo=" alt="dot" width="24" height="16"></p>',
    '<p><img src="https://example.com/a.png"></p>',
    '<p data-attachment="a1">🎙 meeting-rec_1.m4a</p>',
    '<table><tbody><tr><th colspan="2">h</th></tr><tr><td>a</td><td rowspan="1">b</td></tr></tbody></table>',
    '<div>line<br>next</div>',
  ];
  for (const html of cases) assert.equal(sanitizer.html(html), html);
});

test('what goes: links and images elsewhere, styles, classes, ids and their text-less elements', () => {
  const cases = [
    ['<a href="file:///etc/passwd">f</a>', '<a>f</a>'],
    ['<a href="quorix://localhost/index.html">q</a>', '<a>q</a>'],
    ['<a href="/relative">r</a>', '<a>r</a>'],
    ['<img src="data:text/html;base64,PHA+">', '<img>'],
    ['<img src="file:///home/u/a.png">', '<img>'],
    ['<p style="position:fixed" class="banner" id="root">x</p>', '<p>x</p>'],
    ['<iframe src="https://example.com/"></iframe><p>after</p>', '<p>after</p>'],
    ['<font color="red">kept text</font>', 'kept text'],
    [null, ''],
  ];
  for (const [html, want] of cases) assert.equal(sanitizer.html(html), want, String(html));
});
