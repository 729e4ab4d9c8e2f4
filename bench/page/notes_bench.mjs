// The notes view of the shipped application at 10,000 notes (the data set of
// bench/notes/make_notes.mjs) under its own Xvfb, each number beside the way the page worked
// before, measured in the same run: from a ready server to the list shown (summaries against
// GET /api/notes?body=1 with an item built for every note, as the list did); a search answer (the search route against
// every body read and scanned in the page); opening a note from the list; the longest main-thread
// stall while typing into a note (a timer's late ticks), against the same typing with the whole
// list built again at each save, as the page did before; what the stalls were spent on, and the
// same typing without WebKit's spell checker.
// Usage: node --experimental-websocket notes_bench.mjs EXECUTABLE [count (default 10000)]
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { dataDir, READY as ready, serverRequest, startApp, startDisplay, stopApp } from '../../tests/e2e/page/app_runner.mjs';
import { xInput } from '../../tests/e2e/page/x_input.mjs';
import { makeNotes } from '../notes/make_notes.mjs';

const [exe, countText = '10000'] = process.argv.slice(2);
const count = Number(countText);
// A measuring run in the page may take minutes at 10,000 notes on a loaded machine.
const BENCH_CALL_MS = 600000;
const QUERIES = ['quarterly planning', 'invoice', '预算', 'roadm', 'coffee morning review'];

const home = fs.mkdtempSync(path.join(os.tmpdir(), 'quorix-notes-page-bench-'));
const display = await startDisplay();
const x = xInput(display.display);
let app;
try {
  const made = makeNotes(dataDir(home), count);
  app = await startApp(exe, home, ready, { DISPLAY: display.display, HOME: home });
  const { page } = app;
  // The search index of the old database is built in the background after the first start;
  // the numbers are of the steady state. Note 0 is the last one it takes.
  const first = `n_${'0'.repeat(32)}`;
  const firstTitle = (await serverRequest(page, `/notes/${first}`)).title;
  for (let i = 0; ; i++) {
    const found = await serverRequest(page, `/search?q=${encodeURIComponent(firstTitle)}`);
    if (found.some((note) => note.id === first)) break;
    if (i > 600) throw new Error('the search index was not built in 10 minutes');
    await sleep(1000);
  }
  await page.waitFor('document.querySelectorAll("[data-role=notes] li").length > 0', 60000, 'the list');

  const measured = await page.evaluate(`(async () => {
    const { server } = await import('/src/server/api.js');
    const { fetchLocal, serverAccess } = await import('/src/server/access.js');
    const { noteList } = await import('/src/notes/list.js');
    const { noteComparer, sortNotes } = await import('/src/notes/sort.js');
    const { el } = await import('/src/common/dom.js');
    const { isTodo } = await import('/src/store/todo.js');
    // The list as it was: an item for every note, built at once.
    const everyItem = () => {
      const element = el('ul', { class: 'notes-list' });
      return { element, render: (notes) => element.replaceChildren(...notes.map((note) => el('li', { 'data-note': note.id }, [
        el('button', { type: 'button' }, [
          el('span', { class: 'note-item-title', text: (isTodo(note) ? '☑ ' : '') + (note.title || 'Untitled') }),
          el('span', { class: 'note-item-meta', text: note.notebook + ' · ' + new Date(note.updated_at).toLocaleString() }),
        ]),
      ]))) };
    };
    const before = async (route) => {
      const access = await serverAccess();
      return (await fetchLocal(access, access.base + route)).json();
    };
    const frame = () => new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve)));
    // Read, sorted, rendered into a side bar of the window's size, laid out and painted.
    async function listShown(read, makeList) {
      const started = performance.now();
      const notes = await read();
      const list = makeList();
      const holder = document.createElement('div');
      holder.style.cssText = 'position:fixed;left:0;top:0;width:260px;height:700px;overflow:auto;background:#fff;z-index:9';
      holder.append(list.element);
      document.body.append(holder);
      list.render(sortNotes(notes, noteComparer('updated')), null);
      void holder.offsetHeight;
      await frame();
      const ms = performance.now() - started;
      holder.remove();
      return ms;
    }
    const textOf = (html) => html.replace(/<[^>]*>/g, ' ').replace(/&amp;/g, '&').toLowerCase();
    async function scan(query) {
      const started = performance.now();
      const notes = await before('/notes?body=1');
      const terms = query.toLowerCase().split(/\\s+/);
      notes.filter((note) => terms.every((term) => (note.title.toLowerCase() + ' ' + textOf(note.body)).includes(term)));
      return performance.now() - started;
    }
    async function search(query) {
      const started = performance.now();
      await server.searchNotes(query);
      return performance.now() - started;
    }
    const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
    const runs = { list: [], listBefore: [], search: [], searchBefore: [] };
    for (let i = 0; i < 3; i++) {
      runs.listBefore.push(await listShown(() => before('/notes?body=1'), everyItem));
      runs.list.push(await listShown(() => server.listNotes(), () => noteList(() => {})));
    }
    for (const query of ${JSON.stringify(QUERIES)}) {
      runs.search.push(await search(query));
      runs.searchBefore.push(await scan(query));
    }
    return Object.fromEntries(Object.entries(runs).map(([name, values]) => [name, median(values)]));
  })()`, BENCH_CALL_MS);

  // Opening a note: a click on its item until its text is in the editor.
  const opened = [];
  const ids = await page.evaluate('[...document.querySelectorAll("[data-role=notes] li[data-note]")].map((li) => li.dataset.note)');
  for (let i = 1; i <= 5; i++) {
    const id = ids[Math.floor((i * ids.length) / 7)];
    opened.push(await page.evaluate(`(async () => {
      const started = performance.now();
      document.querySelector('[data-note="${id}"] button').click();
      while (!(document.querySelector('[data-note-id="${id}"] [data-role=body]')?.childNodes.length)) await new Promise((r) => requestAnimationFrame(r));
      return performance.now() - started;
    })()`, BENCH_CALL_MS));
  }

  // Typing into the largest of those notes, the window focused, with a watch on the main thread.
  const windowId = await x.windowNamed(app.child.pid, /Quorix/);
  x.run('xdotool', ['windowsize', windowId, '1280', '800', 'windowmove', windowId, '0', '0']);
  x.focus(windowId);
  async function typing(rebuildListOnSave, spelling = true) {
    await page.evaluate(`(async () => {
      const { el } = await import('/src/common/dom.js');
      const { server } = await import('/src/server/api.js');
      const notes = ${rebuildListOnSave} ? await server.listNotes() : [];
      const body = document.querySelector('[data-role=body]');
      body.spellcheck = ${spelling};
      body.focus();
      getSelection().selectAllChildren(body);
      getSelection().collapseToEnd();
      window.__stalls = [];
      window.__watching = true;
      let last = performance.now();
      window.__started = last;
      const tick = () => {
        const now = performance.now();
        window.__stalls.push(now - last);
        last = now;
        if (window.__watching) setTimeout(tick, 0);
      };
      setTimeout(tick, 0);
      // Where the time goes: spans of the browser's own handling of a key (keydown until the
      // text is in), the page's input handlers, a frame's style, layout and paint (from its
      // animation frame until a message posted there comes through), the serialisation of the
      // body, and a save's request and answer; each stall is matched with the spans inside it.
      const spans = [];
      window.__spans = spans;
      const since = (cause, start) => spans.push({ cause, start, end: performance.now() });
      const afterTask = (run) => { const channel = new MessageChannel(); channel.port1.onmessage = run; channel.port2.postMessage(0); };
      let keyAt = null;
      let inputAt = null;
      window.__listeners = [
        ['keydown', () => { keyAt ??= performance.now(); }, true],
        ['input', () => { inputAt = performance.now(); if (keyAt !== null) since('key handling', keyAt); keyAt = null; }, true],
        ['input', () => { if (inputAt !== null) since('input handlers', inputAt); inputAt = null; }, false],
      ];
      for (const [type, listener, capture] of window.__listeners) addEventListener(type, listener, capture);
      const frameLoop = () => {
        if (!window.__watching) return;
        const started = performance.now();
        afterTask(() => since('frame', started));
        requestAnimationFrame(frameLoop);
      };
      requestAnimationFrame(frameLoop);
      const serialise = Object.getOwnPropertyDescriptor(Element.prototype, 'innerHTML');
      Object.defineProperty(body, 'innerHTML', {
        configurable: true,
        get() { const started = performance.now(); const html = serialise.get.call(this); since('body serialised', started); return html; },
        set(html) { serialise.set.call(this, html); },
      });
      window.__update = server.updateNote;
      server.updateNote = (...args) => {
        const started = performance.now();
        const answer = window.__update(...args);
        since('save request', started);
        return answer.then((stored) => {
          const answered = performance.now();
          afterTask(() => since('save answer', answered));
          return stored;
        });
      };
      // Before: every save built the whole list again (new items for every note).
      const holder = document.querySelector('[data-role=notes]');
      window.__saves = new MutationObserver(() => {
        if (!${rebuildListOnSave}) return;
        holder.replaceChildren(...notes.map((note) => el('li', { 'data-note': note.id }, [el('button', { type: 'button' }, [
          el('span', { class: 'note-item-title', text: note.title }),
          el('span', { class: 'note-item-meta', text: note.notebook + ' · ' + new Date(note.updated_at).toLocaleString() }),
        ])])));
        void holder.offsetHeight;
      });
      window.__saves.observe(document.querySelector('.editor-holder'), { attributes: true, attributeFilter: ['data-saved'] });
    })()`, BENCH_CALL_MS);
    x.type(' the quick brown fox jumps over the lazy dog'.repeat(4));
    await sleep(1500);
    return page.evaluate(`(async () => {
      window.__watching = false;
      window.__saves.disconnect();
      for (const [type, listener, capture] of window.__listeners) removeEventListener(type, listener, capture);
      const { server } = await import('/src/server/api.js');
      server.updateNote = window.__update;
      const body = document.querySelector('[data-role=body]');
      delete body.innerHTML;
      body.spellcheck = true;
      const gaps = window.__stalls.slice(1);
      const stalls = [...gaps].sort((a, b) => a - b);
      // Each span's longest, and what lay inside the stalls of 50 ms and more.
      const longest = {};
      for (const span of window.__spans) longest[span.cause] = Math.max(longest[span.cause] ?? 0, span.end - span.start);
      const over = [];
      let at = window.__started + window.__stalls[0];
      for (const gap of gaps) {
        at += gap;
        if (gap < 50) continue;
        const inside = window.__spans.filter((span) => span.end > at - gap && span.start < at && span.end - span.start >= 5)
          .map((span) => span.cause + ' ' + (span.end - span.start).toFixed(0));
        over.push(gap.toFixed(0) + ' ms: ' + (inside.join(', ') || 'nothing measured'));
      }
      return { longest: stalls[stalls.length - 1], p99: stalls[Math.floor(stalls.length * 0.99)], ticks: stalls.length,
        over50: over.length, causes: longest, stalls50: over };
    })()`);
  }
  const typed = await typing(false);
  const typedBefore = await typing(true);
  // The same typing with WebKit's spell checker off: how much of the stalls is its work.
  const typedUnchecked = await typing(false, false);

  const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
  const ratio = (a, b) => `${(a / b).toFixed(1)}x`;
  const m = measured;
  console.log(`data set: ${made.count} notes, ${(made.bytes / 1e6).toFixed(1)} MB of bodies`);
  console.log(`server ready to list shown: ${m.list.toFixed(0)} ms   before (body=1): ${m.listBefore.toFixed(0)} ms   faster ${ratio(m.listBefore, m.list)}`);
  console.log(`search answer in the page: ${m.search.toFixed(1)} ms   before (body=1 + scan): ${m.searchBefore.toFixed(0)} ms   faster ${ratio(m.searchBefore, m.search)}`);
  console.log(`open a note from the list: ${median(opened).toFixed(0)} ms (median of ${opened.length}; the same route as before)`);
  console.log(`typing: longest main-thread stall ${typed.longest.toFixed(0)} ms (p99 ${typed.p99.toFixed(0)} ms, ${typed.ticks} ticks, ${typed.over50} over 50 ms)   `
    + `before (whole list built at each save): ${typedBefore.longest.toFixed(0)} ms (p99 ${typedBefore.p99.toFixed(0)} ms, ${typedBefore.over50} over 50 ms)`);
  const causes = (run) => Object.entries(run.causes).map(([cause, ms]) => `${cause} ${ms.toFixed(0)} ms`).join(', ');
  console.log(`typing: longest of each: ${causes(typed)}   before: ${causes(typedBefore)}`);
  console.log(`typing without the spell checker: longest main-thread stall ${typedUnchecked.longest.toFixed(0)} ms (p99 ${typedUnchecked.p99.toFixed(0)} ms, ${typedUnchecked.over50} over 50 ms; ${causes(typedUnchecked)})`);
  for (const stall of typed.stalls50) console.log(`typing: stall ${stall}`);
} finally {
  if (app) await stopApp(app);
  await display.stop();
  fs.rmSync(home, { recursive: true, force: true });
}
