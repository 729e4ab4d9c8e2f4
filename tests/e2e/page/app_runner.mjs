// Starts the shipped application with a private home and WebKit's inspector on a free port, and
// hands back the driven page of window "main".
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import net from 'node:net';
import path from 'node:path';
import { connectPage } from './page_driver.mjs';

// The ports the application's local server looks for a free one in.
export const SERVER_PORTS = { first: 38080, last: 38099 };

// A free port for the inspector, outside the server's ports: the kernel hands them out too, and
// an inspector there would take the port the test expects the server on.
export async function freePort() {
  for (;;) {
    const port = await new Promise((resolve) => {
      const server = net.createServer().listen(0, '127.0.0.1', () => {
        const { port: taken } = server.address();
        server.close(() => resolve(taken));
      });
    });
    if (port < SERVER_PORTS.first || port > SERVER_PORTS.last) return port;
  }
}

export const dataDir = (home) => path.join(home, 'data', 'com.quorix.desktop');

// ready: an expression that is truthy once the page is usable.
export async function startApp(app, home, ready, env = {}) {
  const port = await freePort();
  const out = fs.openSync(path.join(home, 'stdout.txt'), 'a');
  // A process group of its own, so stopping it also ends WebKit's helper processes.
  const child = spawn(app, [], {
    detached: true,
    stdio: ['ignore', out, out],
    env: { ...process.env, XDG_DATA_HOME: path.join(home, 'data'), XDG_CACHE_HOME: path.join(home, 'cache'),
           XDG_CONFIG_HOME: path.join(home, 'config'),
           XDG_STATE_HOME: path.join(home, 'state'), GSK_RENDERER: 'cairo',
           WEBKIT_INSPECTOR_HTTP_SERVER: `127.0.0.1:${port}`, QUORIX_STORAGE_MODE: '', ...env },
  });
  const exited = new Promise((resolve) => child.on('exit', (code, signal) => resolve({ code, signal })));
  let page;
  try {
    page = await connectPage(port);
    await page.waitFor(ready, 30000, 'the page');
  } catch (error) {
    // Nobody else holds the process yet: a start that fails ends it, or it would outlive the test.
    await stopApp({ child, page, exited });
    const output = fs.readFileSync(path.join(home, 'stdout.txt'), 'utf8');
    throw new Error(`${error.message}; the application wrote: ${output.slice(-2000)}`);
  }
  return { child, page, exited, port };
}

// A request to the running application's local server as its page makes it: with the key of
// this launch's secret, which only the page is given. The parsed answer.
// The page learns the address before the server listens (it waits for the shell's word that it
// does): a refused connection, which sent nothing, is tried again until the server listens.
export async function serverFetch(page, route, options = {}) {
  const { base, secret } = await page.evaluate('window.__QUORIX_IPC__.invoke("get_server_access")');
  const headers = { ...options.headers, 'X-Quorix-Key': secret.slice(0, 32) };
  const deadline = Date.now() + 30000;
  for (;;) {
    try {
      return await fetch(`${base}/api${route}`, { ...options, headers });
    } catch (error) {
      if (error.cause?.code !== 'ECONNREFUSED' || Date.now() > deadline) throw error;
      await new Promise((resolve) => setTimeout(resolve, 200));
    }
  }
}

export async function serverRequest(page, route, options = {}) {
  return (await serverFetch(page, route, options)).json();
}

// Opens a note as a click in the list does, once the list shows it: the list is read from the
// server after the page is ready, later on a loaded machine.
export async function openFromList(page, id, timeoutMs = 10000) {
  const item = `document.querySelector('[data-note="${id}"] button')`;
  await page.waitFor(item, timeoutMs, `note ${id} in the list`);
  await page.evaluate(`${item}.click()`);
}

export async function stopApp(app) {
  app.page?.close();
  if (app.child.exitCode === null && app.child.signalCode === null) app.child.kill('SIGKILL');
  await app.exited;
  try {
    process.kill(-app.child.pid, 'SIGKILL');
  } catch {
    // the group has ended already
  }
  // The helpers may still be writing their caches for a moment after the signal.
  await new Promise((resolve) => setTimeout(resolve, 200));
}

// An X server of the test's own: keys typed through it reach only the test's windows, whatever
// else runs on the shared display.
export async function startDisplay() {
  for (let n = 140; n < 240; n++) {
    if (fs.existsSync(`/tmp/.X11-unix/X${n}`) || fs.existsSync(`/tmp/.X${n}-lock`)) continue;
    const server = spawn('Xvfb', [`:${n}`, '-screen', '0', '1280x800x24', '-nolisten', 'tcp'], { stdio: 'ignore' });
    const gone = new Promise((resolve) => server.on('exit', resolve));
    // Other tests on the machine look for free numbers too: the display is ours only when the
    // lock file, which the X server writes before its socket, names our server.
    const ours = () => {
      try {
        return Number(fs.readFileSync(`/tmp/.X${n}-lock`, 'utf8').trim()) === server.pid;
      } catch {
        return false;
      }
    };
    for (let i = 0; i < 50 && server.exitCode === null; i++) {
      if (fs.existsSync(`/tmp/.X11-unix/X${n}`) && ours()) {
        return { display: `:${n}`, stop: async () => { server.kill(); await gone; } };
      }
      await new Promise((resolve) => setTimeout(resolve, 100));
    }
    server.kill();
    await gone;
  }
  throw new Error('no free X display for the test');
}
