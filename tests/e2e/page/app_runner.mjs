// Starts the shipped application with a private home and WebKit's inspector on a free port, and
// hands back the driven page of window "main". And the setting every page test file shares: the
// executable, an X server of its own, homes that go with the file, and the page's ready states.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import { after, before } from 'node:test';
import { setTimeout as sleep } from 'node:timers/promises';
import { CALL_LIMIT_MS, connectPage, within } from './page_driver.mjs';
import { xInput } from './x_input.mjs';

// The main window's page once the user can work in it: the list, the local server, no banner.
export const READY = 'document.querySelector("[data-action=new-note]") && window.__QUORIX_API_BASE__ && document.querySelector("[data-role=banner]").hidden';
// The meeting panel's button and the local server: a page that can start a recording.
export const MEETING_READY = 'document.querySelector("[data-action=new-meeting]") && window.__QUORIX_API_BASE__';
// The open note's editor; its value is the note's id.
export const EDITOR_READY = 'document.querySelector("[data-note-id] [data-role=body]") && document.querySelector("[data-note-id]").dataset.noteId';

// How long a test waits for the page to reach a state. Only a failing wait takes this long; a
// machine running the whole suite at once can take many seconds to open a note or save a file.
export const WAIT_MS = 30000;

// How long one test case may run: well inside each file's CTest TIMEOUT, so a case that hangs
// fails with its name, and the file's other cases still run and report.
export const CASE_LIMIT = { timeout: 120000 };

// Applications started and not yet stopped (process, its end): the file's clean-up ends those a
// failed case left.
const running = new Map();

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
  running.set(child, exited);
  let page;
  try {
    page = await connectPage(port);
    await page.waitFor(ready, 30000, 'the page');
  } catch (error) {
    // Nobody else holds the process yet: a start that fails ends it, or it would outlive the test.
    await stopApp({ child, page, exited });
    throw new Error(`${error.message}; the application wrote: ${lastOutput(home)}`);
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
      return await fetch(`${base}/api${route}`, { signal: AbortSignal.timeout(CALL_LIMIT_MS), ...options, headers });
    } catch (error) {
      if (error.cause?.code !== 'ECONNREFUSED' || Date.now() > deadline) throw error;
      await sleep(200);
    }
  }
}

export async function serverRequest(page, route, options = {}) {
  return (await serverFetch(page, route, options)).json();
}

// Opens a note as a click in the list does, once the list shows it: the list is read from the
// server after the page is ready, later on a loaded machine.
export async function openFromList(page, id, timeoutMs = WAIT_MS) {
  const item = `document.querySelector('[data-note="${id}"] button')`;
  await page.waitFor(item, timeoutMs, `note ${id} in the list`);
  await page.evaluate(`${item}.click()`);
}

// The application's last lines of output, for a failure's message.
export function lastOutput(home, lines = 20) {
  try {
    return fs.readFileSync(path.join(home, 'stdout.txt'), 'utf8').split('\n').slice(-lines).join('\n');
  } catch (error) {
    return `(no output: ${error.message})`;
  }
}

// Ends the application and its helpers. Never waits for ever: a process that outlives SIGKILL
// (stuck in the kernel) is named on the test's output and left.
export async function stopApp(app) {
  app.page?.close();
  if (app.child.exitCode === null && app.child.signalCode === null) app.child.kill('SIGKILL');
  await within(app.exited, 10000, (s) => `the application (pid ${app.child.pid}) did not end within ${s} s of SIGKILL`)
    .catch((error) => console.log(`# ${error.message}`));
  running.delete(app.child);
  try {
    process.kill(-app.child.pid, 'SIGKILL');
  } catch {
    // the group has ended already
  }
  // The helpers may still be writing their caches for a moment after the signal.
  await sleep(200);
}

// Ends a helper process: SIGTERM, then SIGKILL; says so on the test's output, and goes on, when
// even that does not end it.
async function end(child, gone, what) {
  child.kill();
  await within(gone, 5000, () => '').catch(() => {
    child.kill('SIGKILL');
    return within(gone, 5000, (s) => `${what} did not end within ${s} s of SIGKILL`);
  }).catch((error) => console.log(`# ${error.message}`));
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
        return { display: `:${n}`, stop: () => end(server, gone, `Xvfb :${n}`) };
      }
      await sleep(100);
    }
    await end(server, gone, `Xvfb :${n}`);
  }
  throw new Error('no free X display for the test');
}

// The truthy value of `fn` (which may be async), tried until `timeoutMs` passed; a try that
// throws counts as not yet, and its error is named if the wait fails.
export async function until(what, fn, timeoutMs = WAIT_MS) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    let value;
    let failure = '';
    try {
      value = await fn();
    } catch (error) {
      failure = ` (last try: ${error.message.split('\n')[0]})`;
    }
    if (value) return value;
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}${failure}`);
    await sleep(100);
  }
}

// The before and after hooks of a page test file: the executable checked, an X server of the
// file's own (`display: false` uses the session's DISPLAY), a work folder whose homes the file
// makes with newHome(), then what the file gives to setUp(fn); what it gives to tearDown(fn) comes
// first in the clean-up, which ends what a failed case left running and never hangs. (One pair
// of hooks: node 20 starts a file's before hooks side by side, each as it is registered.)
// `launch` starts the application on the display in a home, with more environment, and waits
// until the page is `ready`.
export function pageSession(name, { display: ownDisplay = true, pulseAudio = false, windowManager = false } = {}) {
  const setUps = [];
  const tearDowns = [];
  let openbox;
  let openboxGone;
  const session = {
    app: process.env.QUORIX_APP,
    display: null,
    x: xInput(() => session.display.display),
    work: null,
    // The environment of a program on the display.
    displayEnv: () => ({ ...process.env, DISPLAY: session.display.display }),
    // Options for execFileSync of an X tool on the display; bounded, as `--sync` may wait for ever.
    onDisplay: () => ({ encoding: 'utf8', timeout: CALL_LIMIT_MS, env: session.displayEnv() }),
    newHome: (prefix = 'home') => fs.mkdtempSync(path.join(session.work, `${prefix}-`)),
    // Window "main" of `app` at the screen's origin in 1280x800, with the focus.
    activateWindow(app) {
      const ids = session.x.run('xdotool', ['search', '--onlyvisible', '--pid', String(app.child.pid)]).trim().split('\n');
      for (const id of ids) {
        try {
          session.x.run('xdotool', ['windowsize', id, '1280', '800', 'windowmove', id, '0', '0', 'windowfocus', '--sync', id]);
          return;
        } catch {
          // not a top-level window
        }
      }
    },
    setUp: (fn) => setUps.push(fn),
    tearDown: (fn) => tearDowns.push(fn),
    launch: (home, env = {}, ready = READY) => startApp(session.app, home, ready, { DISPLAY: session.display.display, HOME: home, ...env }),
  };
  before(async () => {
    // This runs as pageSession() is called: the file registers its own parts meanwhile.
    await new Promise((resolve) => setImmediate(resolve));
    assert.ok(session.app && fs.existsSync(session.app), 'QUORIX_APP must name the built executable');
    if (pulseAudio) assert.ok(process.env.PULSE_SERVER, 'needs scripts/services.sh (PulseAudio)');
    session.work = fs.mkdtempSync(path.join(os.tmpdir(), `quorix-${name}-e2e-`));
    if (ownDisplay) {
      session.display = await startDisplay();
    } else {
      assert.ok(process.env.DISPLAY, 'needs scripts/services.sh (Xvfb)');
      session.display = { display: process.env.DISPLAY, stop: async () => {} };
    }
    if (windowManager) {
      // openbox: a real window manager, which does keep-above, focus and frames.
      openbox = spawn('openbox', ['--sm-disable'], { stdio: 'ignore', env: session.displayEnv() });
      openboxGone = new Promise((resolve) => openbox.on('exit', resolve));
      await until('openbox', () => session.x.run('xprop', ['-root', '_NET_SUPPORTING_WM_CHECK']).includes('window id'));
    }
    for (const fn of setUps) await fn();
  }, { timeout: 120000 });
  after(async () => {
    const tornDown = (async () => {
      for (const fn of tearDowns) await fn();
    })();
    await tornDown.catch(() => {});
    for (const [child, exited] of running) await stopApp({ child, exited });
    if (openbox) await end(openbox, openboxGone, 'openbox');
    await session.display?.stop();
    if (session.work) fs.rmSync(session.work, { recursive: true, force: true, maxRetries: 10, retryDelay: 200 });
    // The file's own clean-up failing fails the file, once the rest is cleaned up.
    await tornDown;
  }, { timeout: 60000 });
  return session;
}
