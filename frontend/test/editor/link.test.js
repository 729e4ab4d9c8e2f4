// Making a link: the link field takes only web and mail addresses, whether the toolbar's button
// or the right-click menu's item opened it; the item is followed only for its own id.
import assert from 'node:assert/strict';
import { before, test } from 'node:test';
import { JSDOM } from 'jsdom';

let editorToolbar;
let followLinkItem;
let window;
before(async () => {
  ({ window } = new JSDOM('<!doctype html><body></body>'));
  globalThis.document = window.document;
  ({ editorToolbar } = await import('../../src/editor/toolbar.js'));
  ({ followLinkItem } = await import('../../src/editor/link-item.js'));
});

// A toolbar whose editing commands are recorded; `selected` says whether text is selected.
function toolbarWith(selected) {
  const runs = [];
  const selection = { keep() {}, restore() {}, hasText: () => selected };
  const toolbar = editorToolbar({ selection, run: (name, value) => runs.push([name, value]), images: { files() {} } });
  document.body.replaceChildren(toolbar.element);
  const input = toolbar.element.querySelector('[data-role=link-input]');
  const enter = (text) => {
    input.value = text;
    input.dispatchEvent(new window.KeyboardEvent('keydown', { key: 'Enter' }));
  };
  return { toolbar, input, runs, enter };
}

test('the link field makes a link of a web or mail address and refuses any other', () => {
  const cases = [
    ['https://example.com/page', [['createLink', 'https://example.com/page']]],
    ['  http://example.com/a?b=1  ', [['createLink', 'http://example.com/a?b=1']]],
    ['mailto:someone@example.com', [['createLink', 'mailto:someone@example.com']]],
    ['javascript:alert(1)', null],
    ['JavaScript:alert(document.cookie)', null],
    ['data:text/html,<script>alert(1)</script>', null],
    ['quorix://localhost/index.html', null],
    ['file:///etc/passwd', null],
    ['example.com', null],
  ];
  for (const [typed, made] of cases) {
    const { toolbar, input, runs, enter } = toolbarWith(true);
    toolbar.askLink();
    assert.equal(input.hidden, false, typed);
    enter(typed);
    if (made) {
      assert.deepEqual(runs, made, typed);
      assert.equal(input.hidden, true, `${typed}: the field closes`);
      assert.equal(input.getAttribute('aria-invalid'), null, typed);
    } else {
      assert.deepEqual(runs, [], `${typed}: nothing is made`);
      assert.equal(input.hidden, false, `${typed}: the field stays open`);
      assert.equal(input.getAttribute('aria-invalid'), 'true', typed);
      assert.ok(input.title, `${typed}: the field says why`);
    }
  }
});

test('a refused address is cleared by typing or asking again; an empty field closes without a link', () => {
  const { toolbar, input, runs, enter } = toolbarWith(true);
  toolbar.askLink();
  enter('javascript:void(0)');
  input.dispatchEvent(new window.Event('input'));
  assert.equal(input.getAttribute('aria-invalid'), null, 'typing clears the mark');
  enter('javascript:void(0)');
  toolbar.askLink();
  assert.equal(input.value, '');
  assert.equal(input.getAttribute('aria-invalid'), null, 'asking again starts afresh');
  enter('');
  assert.equal(input.hidden, true);
  assert.deepEqual(runs, []);
});

test('the right-click item opens the link field for the kept selection, and only for its id', () => {
  const cases = [
    [{ event: 'quorix://menu-event', id: 1, payload: 'make_link' }, ['keep', 'ask']],
    [{ event: 'quorix://menu-event', id: 1, payload: 'new_note' }, []],
    [{ event: 'quorix://menu-event', id: 1, payload: { id: 'make_link' } }, []],
    [{ event: 'quorix://menu-event', id: 1 }, []],
    [undefined, []],
  ];
  for (const [event, expected] of cases) {
    const calls = [];
    let handler = null;
    let stopped = false;
    const stop = followLinkItem(
      { selection: { keep: () => calls.push('keep') }, askLink: () => calls.push('ask') },
      (name, listener) => {
        assert.equal(name, 'quorix://menu-event');
        handler = listener;
        return () => { stopped = true; };
      });
    handler(event);
    assert.deepEqual(calls, expected, JSON.stringify(event));
    stop();
    assert.ok(stopped);
  }
});
