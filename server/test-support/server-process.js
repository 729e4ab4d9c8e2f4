'use strict';
// The server program whole, started as the shell starts it, on a fresh data directory, and
// requests to it with or without the launch's key.
const { spawn } = require('node:child_process');
const crypto = require('node:crypto');
const fs = require('node:fs');
const net = require('node:net');
const os = require('node:os');
const path = require('node:path');

const SERVER = path.join(__dirname, '..', 'quorix-server.js');

function freePort() {
  return new Promise((resolve) => {
    const probe = net.createServer().listen(0, '127.0.0.1', () => {
      const { port } = probe.address();
      probe.close(() => resolve(port));
    });
  });
}

// Starts the server on a fresh data directory; resolves once it listens. `wrap` puts a command
// before node (["unshare", ...]); `dataDir` may be one that `wrap` prepares.
async function startServer({ secret = crypto.randomBytes(32).toString('hex'), wrap = [], dataDir } = {}) {
  const dir = dataDir ?? fs.mkdtempSync(path.join(os.tmpdir(), 'quorix-gate-'));
  const port = await freePort();
  const [command, ...args] = [...wrap, process.execPath, SERVER];
  const child = spawn(command, args, {
    env: { ...process.env, QUORIX_PORT: String(port), QUORIX_DATA_DIR: dir, QUORIX_LAUNCH_SECRET: secret },
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  let stderr = '';
  child.stderr.on('data', (chunk) => { stderr += chunk; });
  const exited = new Promise((resolve) => child.on('exit', (code) => resolve(code)));
  await new Promise((resolve, reject) => {
    let out = '';
    child.stdout.on('data', (chunk) => {
      out += chunk;
      if (out.includes('listening on')) resolve();
    });
    exited.then((code) => reject(new Error(`the server ended (${code}): ${stderr}`)));
  });
  return {
    port, dir, child, key: secret.slice(0, 32), proof: secret.slice(32), base: `http://127.0.0.1:${port}/api`,
    async stop() {
      child.kill('SIGKILL');
      await exited;
      fs.rmSync(dir, { recursive: true, force: true });
    },
  };
}

// A request with the launch's key unless `key` says otherwise: {status, proof, body}.
async function call(server, method, route, { body, key = server.key, headers = {} } = {}) {
  const response = await fetch(`${server.base}${route}`, {
    method, body, headers: { ...(key ? { 'X-Quorix-Key': key } : {}), ...headers },
  });
  const text = await response.text();
  let parsed = text;
  try {
    parsed = JSON.parse(text);
  } catch {
    // kept as text
  }
  return { status: response.status, proof: response.headers.get('X-Quorix-Proof'), body: parsed };
}

module.exports = { SERVER, call, freePort, startServer };
