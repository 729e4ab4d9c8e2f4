// The local server at 10,000 notes (the data set of make_notes.mjs), each new route beside the
// way the page worked before, measured in the same run over HTTP against a server in a process
// of its own: building the search index of an old database on its first open; the note list
// (answer time and size) without bodies against GET /api/notes?body=1; a search answer against
// reading every body and scanning it in JS; opening one note.
// Usage: node server_bench.mjs [count (default 10000)] [repetitions (default 15)]
import { fork } from 'node:child_process';
import { createRequire } from 'node:module';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { makeNotes } from './make_notes.mjs';

const QUERIES = ['quarterly planning', 'invoice', '预算', 'roadm', 'coffee morning review'];

if (process.argv[2] === 'serve') {
  // The child: the note routes on the data set, as the server serves them.
  const require = createRequire(fileURLToPath(new URL('../../server/package.json', import.meta.url)));
  const Database = require('better-sqlite3');
  const { createNotes } = require('./notes.js');
  const db = new Database(path.join(process.argv[3], 'quorix.db'));
  db.exec('CREATE TABLE IF NOT EXISTS attachments (id TEXT PRIMARY KEY, note_id TEXT NOT NULL, name TEXT NOT NULL)');
  const opened = performance.now();
  const notes = createNotes(db, process.argv[3]);
  const startMs = performance.now() - opened;
  await notes.indexed;
  const indexMs = performance.now() - opened;
  const send = (res, status, body) => {
    const text = JSON.stringify(body);
    res.writeHead(status, { 'Content-Type': 'application/json; charset=utf-8', 'Content-Length': Buffer.byteLength(text) });
    res.end(text);
  };
  const server = http.createServer((req, res) => {
    notes.route(req, res, new URL(req.url, 'http://127.0.0.1'), send).then((handled) => handled || send(res, 404, {}));
  });
  // The baseline's scans take longer than the default keep-alive: a reused socket must still be open.
  server.keepAliveTimeout = 120000;
  server.listen(0, '127.0.0.1', () => process.send({ port: server.address().port, startMs, indexMs }));
} else {
  const count = Number(process.argv[2] ?? 10000);
  const repetitions = Number(process.argv[3] ?? 15);
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'quorix-notes-bench-'));
  const made = makeNotes(dir, count);
  const child = fork(fileURLToPath(import.meta.url), ['serve', dir], { stdio: 'inherit' });
  try {
    const { port, startMs, indexMs } = await new Promise((resolve) => child.once('message', resolve));
    const base = `http://127.0.0.1:${port}/api`;
    const get = async (route) => {
      const started = performance.now();
      const response = await fetch(base + route);
      const text = await response.text();
      const value = JSON.parse(text);
      return { ms: performance.now() - started, bytes: Buffer.byteLength(text), value };
    };
    const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
    const measure = async (times, run) => {
      const runs = [];
      for (let i = 0; i < times; i++) runs.push(await run(i));
      return { ms: median(runs.map((r) => r.ms)), bytes: runs[0].bytes, value: runs[0].value };
    };
    // The page's way before: every note with its body, then its text searched in JS.
    const textOf = (html) => html.replace(/<[^>]*>/g, ' ').replace(/&amp;/g, '&').toLowerCase();
    const scan = async (query) => {
      const started = performance.now();
      const { value: all } = await get('/notes?body=1');
      const terms = query.toLowerCase().split(/\s+/);
      const found = all.filter((note) => {
        const text = `${note.title.toLowerCase()} ${textOf(note.body)}`;
        return terms.every((term) => text.includes(term));
      });
      return { ms: performance.now() - started, bytes: 0, value: found };
    };

    const baseRuns = Math.max(3, Math.floor(repetitions / 5));
    const oldList = await measure(baseRuns, () => get('/notes?body=1'));
    const newList = await measure(repetitions, () => get('/notes'));
    const oldSearch = await measure(baseRuns, (i) => scan(QUERIES[i % QUERIES.length]));
    const newSearch = await measure(repetitions * QUERIES.length, (i) => get(`/search?q=${encodeURIComponent(QUERIES[i % QUERIES.length])}`));
    const ids = newList.value.map((note) => note.id);
    const open = await measure(repetitions, (i) => get(`/notes/${ids[(i * 997) % ids.length]}`));

    const ratio = (a, b) => `${(a / b).toFixed(1)}x`;
    console.log(`data set: ${made.count} notes, ${(made.bytes / 1e6).toFixed(1)} MB of bodies`);
    console.log(`first open of the old database: routes ready after ${startMs.toFixed(0)} ms, index built in the background in ${(indexMs / 1000).toFixed(1)} s`);
    console.log(`list:   ${newList.ms.toFixed(1)} ms, ${(newList.bytes / 1e6).toFixed(2)} MB   before (body=1): ${oldList.ms.toFixed(0)} ms, ${(oldList.bytes / 1e6).toFixed(1)} MB   faster ${ratio(oldList.ms, newList.ms)}, smaller ${ratio(oldList.bytes, newList.bytes)}`);
    console.log(`search: ${newSearch.ms.toFixed(1)} ms (median of ${QUERIES.length} queries)   before (body=1 + scan): ${oldSearch.ms.toFixed(0)} ms   faster ${ratio(oldSearch.ms, newSearch.ms)}`);
    console.log(`open a note: ${open.ms.toFixed(1)} ms (${(open.bytes / 1e3).toFixed(1)} KB; the same route as before)`);
    for (const query of QUERIES) {
      const { ms, value } = await get(`/search?q=${encodeURIComponent(query)}`);
      const { value: scanned } = await scan(query);
      console.log(`  "${query}": ${value.length} results in ${ms.toFixed(1)} ms; the scan finds ${scanned.length}`);
    }
  } finally {
    child.kill();
    fs.rmSync(dir, { recursive: true, force: true });
  }
}
