// The page's cost per 5-second recording chunk in the shipped application, against the chunk
// interval itself: encoding 5 s of PCM to Opus in WebM (the recorder's own writer), then sending
// the piece to recording_write_chunk until it is durable on disk. Needs a display (Xvfb).
// Usage: node --experimental-websocket chunk_cost.mjs EXECUTABLE [repetitions (default 10)]
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import { connectPage } from '../../tests/e2e/page/page_driver.mjs';

// All repetitions run in one call to the page, which may take minutes on a loaded machine.
const BENCH_CALL_MS = 600000;

const [exe, repetitionsText = '10'] = process.argv.slice(2);
const repetitions = Number(repetitionsText);
const INTERVAL_MS = 5000;

const port = await new Promise((resolve) => {
  const server = net.createServer().listen(0, '127.0.0.1', () => {
    const { port: p } = server.address();
    server.close(() => resolve(p));
  });
});
const home = fs.mkdtempSync(path.join(os.tmpdir(), 'quorix-chunk-bench-'));
const app = spawn(exe, [], {
  stdio: 'ignore',
  env: { ...process.env, XDG_DATA_HOME: path.join(home, 'data'), XDG_CACHE_HOME: path.join(home, 'cache'),
         WEBKIT_INSPECTOR_HTTP_SERVER: `127.0.0.1:${port}` },
});
try {
  const page = await connectPage(port);
  const runs = await page.evaluate(`(async () => {
    const { createOpusWebm, SAMPLE_RATE } = await import('/src/recorder/opus-webm.js');
    const ipc = window.__QUORIX_IPC__;
    const runs = [];
    for (let r = 0; r < ${repetitions}; r++) {
      const started = performance.now();
      const writer = await createOpusWebm();
      for (let block = 0; block < ${INTERVAL_MS} / 20; block++) {
        const samples = new Float32Array(SAMPLE_RATE / 50);
        for (let i = 0; i < samples.length; i++) samples[i] = 0.3 * Math.sin(2 * Math.PI * 440 * (block * samples.length + i) / SAMPLE_RATE);
        writer.encode(samples);
      }
      await writer.finish();
      const bytes = writer.take();
      const encoded = performance.now();
      await ipc.invoke('recording_write_chunk', { sessionId: 'rec_bench', seq: r, bytes: Array.from(bytes) });
      runs.push({ encodeMs: encoded - started, sendMs: performance.now() - encoded, bytes: bytes.length });
    }
    await ipc.invoke('recording_discard', { sessionId: 'rec_bench' });
    return runs;
  })()`, BENCH_CALL_MS);
  page.close();
  const median = (values) => values.sort((a, b) => a - b)[Math.floor(values.length / 2)];
  const encode = median(runs.map((r) => r.encodeMs));
  const send = median(runs.map((r) => r.sendMs));
  console.log(`chunk of ${INTERVAL_MS} ms, ${median(runs.map((r) => r.bytes))} bytes, median of ${runs.length}:`);
  console.log(`  encode + mux   ${encode.toFixed(1)} ms  (${((encode / INTERVAL_MS) * 100).toFixed(2)} % of the interval)`);
  console.log(`  send + durable ${send.toFixed(1)} ms  (${((send / INTERVAL_MS) * 100).toFixed(2)} % of the interval)`);
  console.log(`  total          ${(encode + send).toFixed(1)} ms  (ratio to the interval ${((encode + send) / INTERVAL_MS).toFixed(4)})`);
} finally {
  app.kill('SIGKILL');
  fs.rmSync(home, { recursive: true, force: true });
}
