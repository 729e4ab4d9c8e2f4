// Starts the shipped application with a private home and WebKit's inspector on a free port, and
// hands back the driven page of window "main".
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import net from 'node:net';
import path from 'node:path';
import { connectPage } from './page_driver.mjs';

export function freePort() {
  return new Promise((resolve) => {
    const server = net.createServer().listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

export const dataDir = (home) => path.join(home, 'data', 'com.quorix.desktop');

// ready: an expression that is truthy once the page is usable.
export async function startApp(app, home, ready, env = {}) {
  const port = await freePort();
  const out = fs.openSync(path.join(home, 'stdout.txt'), 'a');
  const child = spawn(app, [], {
    stdio: ['ignore', out, out],
    env: { ...process.env, XDG_DATA_HOME: path.join(home, 'data'), XDG_CACHE_HOME: path.join(home, 'cache'),
           XDG_CONFIG_HOME: path.join(home, 'config'), GSK_RENDERER: 'cairo',
           WEBKIT_INSPECTOR_HTTP_SERVER: `127.0.0.1:${port}`, QUORIX_STORAGE_MODE: '', ...env },
  });
  const exited = new Promise((resolve) => child.on('exit', (code, signal) => resolve({ code, signal })));
  const page = await connectPage(port);
  await page.waitFor(ready, 30000, 'the page');
  return { child, page, exited, port };
}

export async function stopApp(app) {
  app.page.close();
  if (app.child.exitCode === null && app.child.signalCode === null) app.child.kill('SIGKILL');
  await app.exited;
}
