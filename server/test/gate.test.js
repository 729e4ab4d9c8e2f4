'use strict';
// The server program whole, started as the shell starts it: who is served (only the launch that
// started it), what it holds in memory for bodies that never end, and what a full disk answers.
const assert = require('node:assert/strict');
const { execFileSync, spawn } = require('node:child_process');
const crypto = require('node:crypto');
const fs = require('node:fs');
const http = require('node:http');
const net = require('node:net');
const os = require('node:os');
const path = require('node:path');
const { test } = require('node:test');
const { BodyBudget, readJson } = require('../json-body');
const { SERVER, call, freePort, startServer } = require('../test-support/server-process');

const isRoot = process.getuid?.() === 0;

const residentMiB = (pid) => Number(/^VmRSS:\s+(\d+)/m.exec(fs.readFileSync(`/proc/${pid}/status`, 'utf8'))[1]) / 1024;

test('only requests with this launch\'s key are served; the health check is open and private-free', async (t) => {
  const server = await startServer();
  t.after(() => server.stop());
  const note = await call(server, 'POST', '/notes', { body: JSON.stringify({ title: 'mine', body: '<p>secret</p>' }) });
  assert.equal(note.status, 201);
  const id = note.body.id;
  const wrong = crypto.randomBytes(16).toString('hex');
  const cases = [
    ['GET', '/notes?body=1', undefined],
    ['GET', '/notes?body=1', wrong],
    ['GET', '/notes?body=1', server.proof],
    ['GET', '/notes?body=1', server.key.toUpperCase()],
    ['GET', '/notes?body=1', server.key + server.proof],
    ['POST', '/notes', undefined],
    ['GET', `/notes/${id}`, undefined],
    ['POST', `/notes/${id}`, wrong],
    ['POST', `/notes/${id}/delete`, undefined],
    ['GET', `/notes/${id}/attachments`, undefined],
    ['POST', `/notes/${id}/attachments?name=a.bin`, undefined],
    ['POST', '/health', undefined],
    ['GET', '/unknown', undefined],
  ];
  for (const [method, route, key] of cases) {
    const answer = await call(server, method, route, { key: key ?? '', body: method === 'POST' ? '{"title":"theirs"}' : undefined });
    assert.deepEqual([answer.status, answer.body, answer.proof], [401, { error: 'unauthorized' }, null], `${method} ${route} with ${key}`);
  }
  // Nothing of the refused requests was read or stored.
  const kept = await call(server, 'GET', '/notes?body=1');
  assert.deepEqual(kept.body.map((n) => [n.id, n.title, n.body]), [[id, 'mine', '<p>secret</p>']]);
  assert.equal(kept.proof, server.proof);
  assert.equal(fs.existsSync(path.join(server.dir, 'attachments')), false);
  // The health check answers everyone, with the proof only for the key's holder.
  const open = await call(server, 'GET', '/health', { key: '' });
  assert.deepEqual([open.status, Object.keys(open.body).sort(), open.proof], [200, ['server_id', 'status'], null]);
  assert.equal((await call(server, 'GET', '/health')).proof, server.proof);
});

test('another user on the machine gets nothing either', { skip: !isRoot && 'needs root to act as another user' }, async (t) => {
  const server = await startServer();
  t.after(() => server.stop());
  assert.equal((await call(server, 'POST', '/notes', { body: '{"title":"owner"}' })).status, 201);
  const probe = `
    const ask = (method, route) => fetch('${server.base}' + route, { method, body: method === 'POST' ? '{}' : undefined })
      .then((r) => r.status);
    Promise.all([ask('GET', '/notes?body=1'), ask('POST', '/notes'), ask('POST', '/notes/x/attachments?name=a'), ask('GET', '/health')])
      .then((s) => console.log(JSON.stringify(s)));`;
  const seen = JSON.parse(execFileSync(process.execPath, ['-e', probe], { uid: 65534, gid: 65534, cwd: '/', encoding: 'utf8' }));
  assert.deepEqual(seen, [401, 401, 401, 200]);
  assert.equal((await call(server, 'GET', '/notes')).body.length, 1);
});

test('without a launch secret the server does not start', async () => {
  for (const secret of [undefined, '', 'ab', 'A'.repeat(64), 'g'.repeat(64)]) {
    const env = { ...process.env, QUORIX_PORT: String(await freePort()), QUORIX_DATA_DIR: fs.mkdtempSync(path.join(os.tmpdir(), 'quorix-gate-')) };
    if (secret === undefined) delete env.QUORIX_LAUNCH_SECRET;
    else env.QUORIX_LAUNCH_SECRET = secret;
    const run = spawn(process.execPath, [SERVER], { env, stdio: ['ignore', 'pipe', 'pipe'] });
    let stderr = '';
    run.stderr.on('data', (chunk) => { stderr += chunk; });
    const code = await new Promise((resolve) => run.on('exit', resolve));
    assert.equal(code, 1, String(secret));
    assert.match(stderr, /QUORIX_LAUNCH_SECRET must be 64 lower-case hexadecimal digits/);
    fs.rmSync(env.QUORIX_DATA_DIR, { recursive: true, force: true });
  }
});

test('bodies held in memory share one budget: 503 past it, all of it given back however they end', async (t) => {
  const budget = new BodyBudget(250);
  const outcomes = [];
  const server = http.createServer((req, res) => {
    readJson(req, { limit: 100, budget }).then(
      (value) => { outcomes.push('read'); res.end(JSON.stringify(value)); },
      (error) => { outcomes.push(error.status); res.writeHead(error.status); res.end(error.message); });
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  t.after(() => {
    server.closeAllConnections();
    server.close();
  });
  const { port } = server.address();
  const open = (length) => {
    const socket = net.connect(port, '127.0.0.1');
    socket.on('error', () => {});
    socket.write(`POST / HTTP/1.1\r\nHost: x\r\nContent-Length: ${length}\r\n\r\n`);
    return socket;
  };
  const until = async (done) => {
    for (let i = 0; i < 200 && !done(); i++) await new Promise((resolve) => setTimeout(resolve, 10));
  };
  // Two unfinished bodies hold 180 bytes; a third one's first 90 bytes do not fit.
  const first = open(100);
  first.write(`{"a":"${'x'.repeat(84)}`);
  const second = open(100);
  second.write(`{"a":"${'y'.repeat(84)}`);
  await until(() => budget.held === 180);
  assert.equal(budget.held, 180);
  const third = open(100);
  third.write(`{"a":"${'z'.repeat(84)}`);
  await until(() => outcomes.includes(503));
  assert.deepEqual(outcomes, [503]);
  // One ends whole, one goes away: the budget is empty again, and a new body fits.
  first.end('"}' + ' '.repeat(8));
  second.destroy();
  third.destroy();
  await until(() => outcomes.length === 3);
  assert.deepEqual(outcomes.sort(), [400, 503, 'read'].sort());
  assert.equal(budget.held, 0);
  const over = open(101);
  over.end('x'.repeat(101));
  await until(() => outcomes.length === 4);
  assert.equal(outcomes[3], 413);
  assert.equal(budget.held, 0);
});

// 100 connections at once, each sending 7.9 MB of an 8 MB note body and never finishing; the
// answers' status codes once they have all sent, and a function that drops the connections.
async function unfinishedBodies(server, id) {
  const total = 8 * 1024 * 1024;
  const sent = total - 100 * 1024;
  const piece = Buffer.alloc(1024 * 1024, 'a');
  const statuses = [];
  const sockets = [];
  await Promise.all(Array.from({ length: 100 }, () => new Promise((resolve) => {
    const socket = net.connect(server.port, '127.0.0.1');
    sockets.push(socket);
    let head = '';
    socket.on('data', (chunk) => {
      if (head === null) return;
      head += chunk;
      const status = /^HTTP\/1\.1 (\d+)/.exec(head);
      if (status) {
        statuses.push(Number(status[1]));
        head = null;
      }
    });
    socket.on('error', resolve);
    socket.on('close', resolve);
    socket.write(`POST /api/notes/${id} HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Quorix-Key: ${server.key}\r\n` +
                 `Content-Type: application/json\r\nContent-Length: ${total}\r\n\r\n{"body":"`);
    let written = 0;
    const more = () => {
      while (written < sent) {
        const n = Math.min(piece.length, sent - written);
        written += n;
        if (!socket.write(piece.subarray(0, n))) return socket.once('drain', more);
      }
      resolve();
    };
    more();
  })));
  await new Promise((resolve) => setTimeout(resolve, 500));
  return { statuses, drop: () => sockets.forEach((socket) => socket.destroy()) };
}

// The server held all 790 MB of them before. Now it holds at most its budget for them; the rest
// is read and dropped, and what it used is reused by the next wave instead of added to.
test('a hundred unfinished 8 MB note bodies: memory stays bounded, and a second wave reuses it', async (t) => {
  const server = await startServer();
  t.after(() => server.stop());
  const { id } = (await call(server, 'POST', '/notes', { body: '{}' })).body;
  const pause = () => new Promise((resolve) => setTimeout(resolve, 1000));
  const rss = [residentMiB(server.child.pid)];
  for (let wave = 0; wave < 2; wave++) {
    const { statuses, drop } = await unfinishedBodies(server, id);
    rss.push(residentMiB(server.child.pid));
    drop();
    await pause();
    rss.push(residentMiB(server.child.pid));
    assert.ok(statuses.length >= 90 && statuses.every((s) => s === 503), `wave ${wave}: ${statuses}`);
  }
  const [before, first, afterFirst, second, afterSecond] = rss.map((mib) => Math.round(mib));
  console.log(`server RSS in MiB: ${before} before, ${first} with 100 unfinished bodies, ${afterFirst} after they went, ` +
              `${second} with 100 more, ${afterSecond} after those went`);
  assert.ok(first - before < 160, `the first wave took ${first - before} MiB`);
  assert.ok(second - afterFirst < 64, `the second wave added ${second - afterFirst} MiB`);
  assert.ok(afterSecond <= first + 64, `${afterSecond} MiB after both waves`);
  // Still serving, with nothing of the unfinished bodies stored.
  const note = await call(server, 'GET', `/notes/${id}`);
  assert.deepEqual([note.status, note.body.body], [200, '']);
});

// A full disk is the user's to mend: said as it is, for a note and for an upload.
test('on a full disk a note save and an upload say "No space left on device"', { skip: !isRoot && 'needs root to mount a small disk' }, async (t) => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'quorix-full-'));
  // A private mount namespace holds a 2 MiB disk that only the server sees.
  const wrap = ['unshare', '--mount', '--propagation', 'private', 'sh', '-c', `mount -t tmpfs -o size=2m tmpfs '${dir}' && exec "$@"`, 'sh'];
  let server;
  try {
    server = await startServer({ wrap, dataDir: dir });
  } catch (error) {
    t.skip(`no private mount here: ${error.message}`);
    return;
  }
  t.after(() => server.stop());
  const { id, revision } = (await call(server, 'POST', '/notes', { body: '{}' })).body;
  const big = 'x'.repeat(3 * 1024 * 1024);
  const saved = await call(server, 'POST', `/notes/${id}`, { body: JSON.stringify({ body: big, revision }) });
  assert.deepEqual([saved.status, saved.body], [507, { error: 'No space left on device' }]);
  const uploaded = await call(server, 'POST', `/notes/${id}/attachments?name=a.bin`, { body: Buffer.alloc(3 * 1024 * 1024) });
  assert.deepEqual([uploaded.status, uploaded.body], [507, { error: 'No space left on device' }]);
  // The note is as it was, and the server goes on.
  const note = await call(server, 'GET', `/notes/${id}`);
  assert.deepEqual([note.status, note.body.body], [200, '']);
});
