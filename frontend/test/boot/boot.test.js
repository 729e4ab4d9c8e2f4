// The boot script as the page loads it (a classic script), run in a bare context.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { test } from 'node:test';
import vm from 'node:vm';

const source = readFileSync(new URL('../../src/boot/boot.js', import.meta.url), 'utf8');

function loadBoot() {
  const context = { URLSearchParams };
  vm.runInNewContext(source, context);
  return context.quorixBoot;
}

const storage = (saved) => ({ getItem: (key) => (key === 'quorix_lang' ? saved : null) });
const throwingStorage = { getItem: () => { throw new Error('denied'); } };

test('language: hash query, query, saved, browser, else en-US; full code or language part', () => {
  const { chooseLanguage } = loadBoot();
  const cases = [
    [{ hash: '#/note/1?lang=zh-CN', search: '?lang=en-US' }, 'en-US', 'en-US', 'zh-CN'],
    [{ hash: '#/note/1', search: '?lang=zh' }, 'en-US', 'en-US', 'zh-CN'],
    [{ hash: '', search: '?lang=fr' }, 'zh-CN', 'en-US', 'zh-CN'],
    [{ hash: '', search: '' }, 'en-GB', 'zh-CN', 'en-US'],
    [{ hash: '', search: '' }, null, 'zh-TW', 'zh-CN'],
    [{ hash: '', search: '' }, null, 'ZH_cn', 'zh-CN'],
    [{ hash: '', search: '' }, null, 'de-DE', 'en-US'],
    [{ hash: '', search: '' }, null, undefined, 'en-US'],
    [{ hash: '#?lang=', search: '?lang=xx' }, '', '', 'en-US'],
  ];
  for (const [location, saved, browser, want] of cases) {
    assert.equal(chooseLanguage(location, storage(saved), browser), want, JSON.stringify([location, saved, browser]));
  }
  assert.equal(chooseLanguage({ hash: '', search: '' }, throwingStorage, 'zh'), 'zh-CN');
});

// Just enough of a document for the boot script.
function fakePage(search) {
  const byId = new Map();
  const make = (tag) => {
    const node = {
      tagName: tag.toUpperCase(), children: [], listeners: {}, textContent: '',
      appendChild(child) { this.children.push(child); return child; },
      addEventListener(type, fn) { this.listeners[type] = fn; },
    };
    Object.defineProperty(node, 'id', { set(value) { byId.set(value, node); } });
    return node;
  };
  const placeholder = make('div');
  placeholder.id = 'boot-placeholder';
  const text = make('p');
  text.id = 'boot-text';
  const timers = [];
  const listeners = [];
  let reloaded = 0;
  const window = {
    document: {
      documentElement: { lang: 'zh-CN' },
      getElementById: (id) => byId.get(id) ?? null,
      createElement: make,
      listeners: {},
      addEventListener(type, fn) { this.listeners[type] = fn; },
    },
    location: { hash: '', search, reload: () => { reloaded += 1; } },
    navigator: { language: 'en-US' },
    localStorage: storage(null),
    addEventListener: (type, fn, capture) => listeners.push({ type, fn, capture }),
    setTimeout: (fn, ms) => timers.push({ fn, ms }),
  };
  return { window, placeholder, text, timers, listeners, byId, reloads: () => reloaded };
}

test('placeholder speaks the chosen language; a failed script shows the failure with a reload button', () => {
  const boot = loadBoot();
  const page = fakePage('?lang=zh-CN');
  boot.start(page.window);
  assert.equal(page.window.document.documentElement.lang, 'zh-CN');
  assert.equal(page.text.textContent, '正在启动…');

  const onError = page.listeners.find((l) => l.type === 'error');
  assert.equal(onError.capture, true);
  onError.fn({ target: { tagName: 'IMG' } });
  assert.equal(page.placeholder.children.length, 0, 'an image error is not a load failure');
  onError.fn({ target: { tagName: 'SCRIPT' } });
  const [message, button] = page.placeholder.children;
  assert.equal(message.textContent, '应用加载失败。');
  assert.equal(button.textContent, '重新加载');
  button.listeners.click();
  assert.equal(page.reloads(), 1);
});

test('after 20 s without the application the failure shows; once replaced, nothing shows', () => {
  const boot = loadBoot();
  const stuck = fakePage('?lang=en-US');
  boot.start(stuck.window);
  assert.equal(stuck.timers[0].ms, 20000);
  stuck.timers[0].fn();
  assert.equal(stuck.placeholder.children[0].textContent, 'The application could not be loaded.');

  const started = fakePage('');
  boot.start(started.window);
  started.byId.delete('boot-placeholder');
  started.timers[0].fn();
  assert.equal(started.placeholder.children.length, 0);
});

test('loading text: worded at once when the placeholder is there, else once the document is parsed', () => {
  const boot = loadBoot();
  const ready = fakePage('?lang=en-US');
  boot.start(ready.window);
  assert.equal(ready.text.textContent, 'Starting…');

  // From the head: the body is not parsed yet.
  const early = fakePage('?lang=en-US');
  early.byId.delete('boot-text');
  boot.start(early.window);
  assert.equal(early.text.textContent, '');
  early.byId.set('boot-text', early.text);
  early.window.document.listeners.DOMContentLoaded();
  assert.equal(early.text.textContent, 'Starting…');
});
