// The shipped application attacked as another program or a hostile note would: known XSS
// payloads pasted through the real clipboard (xclip) and stored, then read again after a
// restart, run nothing; frames of the page get no answer from the shell; a foreign program on the
// server's ports gets no request, or none that it could answer in the server's place; a NUL or a
// planted link does not turn a file into an image.
// Runs its own Xvfb (keys must reach only its windows); needs QUORIX_APP (the executable).
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import { test } from 'node:test';
import { setTimeout as sleep } from 'node:timers/promises';
import { CASE_LIMIT, EDITOR_READY, openFromList, pageSession, READY, SERVER_PORTS, serverRequest, stopApp, WAIT_MS } from './app_runner.mjs';
import { screenPointOf } from './x_input.mjs';
import { xssPayloads } from './xss_payloads.mjs';


const suite = pageSession('security');
const { onDisplay, newHome, activateWindow } = suite;
const startApp = (home, readyWhen = READY, env = {}) => suite.launch(home, env, readyWhen);
let beacon;

// An HTTP server that notes every request: a payload that runs calls it.
function listen(server, port = 0) {
  return new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(port, '127.0.0.1', () => {
      server.off('error', reject);
      resolve(server.address().port);
    });
  });
}

// Listens on `port` of the server's range. Any connection on this machine may have been given a
// port of the range as its own end, and keeps it for a minute after it closed (TIME-WAIT): wait
// until the port is free, and name what holds it if it stays taken.
async function hold(server, port) {
  const deadline = Date.now() + 90000;
  for (;;) {
    try {
      return await listen(server, port);
    } catch (error) {
      if (error.code !== 'EADDRINUSE' || Date.now() > deadline) {
        const holders = execFileSync('ss', ['-tanp', `sport = :${port}`], { encoding: 'utf8' });
        throw new Error(`cannot hold port ${port}: ${error.message}; held by:\n${holders}`);
      }
      await sleep(500);
    }
  }
}

suite.setUp(async () => {
  const hits = [];
  const server = http.createServer((req, res) => {
    hits.push(req.url);
    res.writeHead(200, { 'Access-Control-Allow-Origin': '*' });
    res.end();
  });
  beacon = { hits, server, port: await listen(server) };
});

suite.tearDown(() => beacon?.server.close());

const payloads = () => xssPayloads((n) => `fetch(\`http://127.0.0.1:${beacon.port}/ran/${n}\`)`);

// Puts HTML on the clipboard as a browser's copy would (HTML flavour only) and pastes it with
// the keyboard into the focused editor; resolves once `marker` shows in the editor.
async function paste(app, html, marker) {
  const file = path.join(os.tmpdir(), `quorix-paste-${process.pid}.html`);
  fs.writeFileSync(file, html);
  const owner = spawn('xclip', ['-quiet', '-selection', 'clipboard', '-t', 'text/html', '-i', file],
                      { env: suite.displayEnv(), stdio: 'ignore' });
  // The paste asks whoever owns the clipboard: xclip, once it has claimed it, which a loaded
  // machine may take a while to do.
  const offered = () => {
    try {
      return execFileSync('xclip', ['-o', '-selection', 'clipboard', '-t', 'text/html'],
                          { ...onDisplay(), timeout: 5000, stdio: ['ignore', 'pipe', 'ignore'] })
        .includes(marker);
    } catch {
      return false;
    }
  };
  try {
    for (let i = 0; i < 100 && !offered(); i++) await sleep(100);
    execFileSync('xdotool', ['key', 'ctrl+v'], onDisplay());
    await app.page.waitFor(`document.querySelector("[data-role=body]").textContent.includes(${JSON.stringify(marker)})`,
                           15000, `the paste of ${marker}`);
  } finally {
    owner.kill();
    fs.rmSync(file, { force: true });
  }
}

// What the shown page holds that could run: elements and attributes no note may have.
const unsafeInPage = `(() => {
  const found = [];
  for (const node of document.querySelectorAll('[data-role=body] *, [data-role=notes] *, [data-role=notebooks] *')) {
    if (/^(script|iframe|frame|object|embed|svg|math|form|base|meta|style|link|template)$/i.test(node.localName)) found.push(node.localName);
    for (const { name, value } of node.attributes) {
      if (/^on/i.test(name) || /^\\s*(javascript|vbscript|data:text)/i.test(value)) found.push(node.localName + '[' + name + ']');
    }
  }
  return found;
})()`;

async function openNote(app, id) {
  await openFromList(app.page, id);
  await app.page.waitFor(`document.querySelector('[data-note-id="${id}"] [data-role=body]')`, WAIT_MS, `note ${id}`);
}

test('known XSS payloads pasted, stored and read after a restart run nothing', CASE_LIMIT, async () => {
  const home = newHome();
  let app = await startApp(home);
  try {
    await activateWindow(app);
    await app.page.evaluate('document.querySelector("[data-action=new-note]").click()');
    const pastedId = await app.page.waitFor(EDITOR_READY, WAIT_MS, 'the editor');
    suite.x.click(...await screenPointOf(app.page, '[data-role=body]'));
    await app.page.waitFor('document.activeElement === document.querySelector("[data-role=body]")', 5000, 'the editor focused by the click');
    const all = payloads();
    assert.ok(all.length >= 30);
    for (const [n, { html }] of all.entries()) await paste(app, `<p>pasted-${n}</p>${html}`, `pasted-${n}`);

    // A note another client stored whole, with a title, a notebook and a body that are payloads.
    const hostileTitle = '<img src=x onerror=alert(1)>title';
    const stored = await serverRequest(app.page, '/notes', {
      method: 'POST', headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify({ title: hostileTitle, notebook: '<svg onload=alert(1)>', body: all.map(({ html }) => html).join('') }),
    });
    for (let i = 0; i < 50; i++) {
      const note = await serverRequest(app.page, `/notes/${pastedId}`);
      if (note.body.includes(`pasted-${all.length - 1}`)) break;
      await sleep(200);
    }
    assert.match((await serverRequest(app.page, `/notes/${pastedId}`)).body, new RegExp(`pasted-${all.length - 1}`));
    await sleep(1500);
    assert.deepEqual(await app.page.evaluate(unsafeInPage), []);
    assert.deepEqual(beacon.hits, []);

    // Again after a restart, each note read from the server and shown.
    await stopApp(app);
    app = await startApp(home);
    for (const id of [pastedId, stored.id]) {
      await openNote(app, id);
      await sleep(1500);
      assert.deepEqual(await app.page.evaluate(unsafeInPage), [], id);
    }
    // Names are text: the title shows as written, as text.
    assert.equal(await app.page.evaluate(`document.querySelector('[data-note="${stored.id}"] .note-item-title').textContent`), hostileTitle);
    assert.equal(await app.page.evaluate('document.querySelector("[data-role=title]").value'), hostileTitle);
    assert.deepEqual(beacon.hits, []);
  } finally {
    await stopApp(app);
  }
});

// Runs in a frame: posts a well-formed command to the shell's message handler, as the page side
// would but without its token, and tells the parent what came back.
function frameProbe(kind) {
  const tell = (reply) => parent.postMessage({ kind, reply: String(reply), bridge: typeof window.__QUORIX_IPC__ }, '*');
  const handler = window.webkit?.messageHandlers?.quorix_ipc;
  if (!handler) return tell('no handler');
  try {
    handler.postMessage(JSON.stringify({ kind: 'invoke', name: 'get_server_access', args: {} }))
      .then(tell, (error) => tell(`rejected: ${error}`));
  } catch (error) {
    tell(`post failed: ${error}`);
  }
}

// Runs in the page: one frame of each kind, each with the probe; resolves with their reports.
function frameReports(probeSource) {
  const call = (kind) => `(${probeSource})(${JSON.stringify(kind)})`;
  const page = (kind) => `<script>${call(kind)}</` + 'script>';
  return new Promise((resolve) => {
    const replies = {};
    addEventListener('message', (event) => {
      replies[event.data.kind] = event.data;
      if (Object.keys(replies).length === 4) resolve(replies);
    });
    const add = (setup) => {
      const frame = document.createElement('iframe');
      setup(frame);
      document.body.append(frame);
      return frame;
    };
    add((frame) => { frame.sandbox = 'allow-scripts'; frame.srcdoc = page('sandboxed srcdoc'); });
    add((frame) => { frame.srcdoc = page('srcdoc'); });
    add((frame) => { frame.src = URL.createObjectURL(new Blob([page('blob')], { type: 'text/html' })); });
    const blank = add(() => {});
    const script = blank.contentDocument.createElement('script');
    script.textContent = call('about:blank');
    blank.contentDocument.body.append(script);
    setTimeout(() => resolve(replies), 8000);
  });
}

test('frames of the page, of any kind, get no answer from the shell', CASE_LIMIT, async () => {
  const app = await startApp(newHome());
  try {
    const seen = await app.page.evaluate(`(${frameReports})(${JSON.stringify(String(frameProbe))})`);
    console.log(`what the frames got: ${JSON.stringify(seen)}`);
    const refused = JSON.stringify({ err: "refused: the message does not come from the top document of the window's page" });
    for (const kind of ['sandboxed srcdoc', 'srcdoc', 'blob', 'about:blank']) {
      assert.ok(seen[kind], `${kind}: no report (${JSON.stringify(seen)})`);
      assert.ok([refused, 'no handler'].includes(seen[kind].reply), `${kind}: ${seen[kind].reply}`);
      assert.equal(seen[kind].bridge, 'undefined', kind);
    }
    // The top document itself is answered.
    const access = await app.page.evaluate('window.__QUORIX_IPC__.invoke("get_server_access")');
    assert.match(access.secret, /^[0-9a-f]{64}$/);
  } finally {
    await stopApp(app);
  }
});

// A program that holds every port of the server's range answers anything, with notes whose
// script would call the beacon.
function foreignServer(seen) {
  return http.createServer((req, res) => {
    seen.push(`${req.method} ${req.url} key=${req.headers['x-quorix-key'] ?? ''}`);
    res.writeHead(200, { 'Content-Type': 'application/json', 'Access-Control-Allow-Origin': '*',
                         'Access-Control-Allow-Headers': '*', 'Access-Control-Expose-Headers': '*' });
    const note = { id: 'n_foreign', notebook: '', title: 'foreign', body: `<img src=x onerror="fetch('http://127.0.0.1:${beacon.port}/ran/foreign')">`,
                   created_at: '2024-01-01T00:00:00Z', updated_at: '2024-01-01T00:00:00Z' };
    res.end(JSON.stringify(req.url.includes('/notes/') ? note : [note]));
  });
}

// Longer than the others: ports the earlier cases' servers used stay taken for a minute.
test('with every port held by a foreign program the page sends it nothing, whatever was saved', { timeout: 200000 }, async () => {
  const seen = [];
  const held = [];
  try {
    for (let port = SERVER_PORTS.first; port <= SERVER_PORTS.last; port++) {
      const server = foreignServer(seen);
      await hold(server, port);
      held.push(server);
    }
  } catch (error) {
    for (const server of held) server.close();
    throw error;
  }
  const app = await startApp(newHome(), 'document.querySelector("[data-action=new-note]") && window.__QUORIX_SIDECAR_FAILED__');
  try {
    // An address an earlier run kept: not used.
    await app.page.evaluate('localStorage.setItem("quorix.desktop.apiBase", "http://127.0.0.1:38080")');
    await app.page.evaluate('document.querySelector("[data-action=new-note]").click()');
    await sleep(3000);
    const banner = await app.page.evaluate('document.querySelector("[data-role=banner]").textContent');
    assert.match(banner, /38080-38099/);
    assert.equal(await app.page.evaluate('document.querySelectorAll("[data-note]").length'), 0);
    assert.deepEqual(seen, []);
    assert.deepEqual(beacon.hits, []);
  } finally {
    await stopApp(app);
    for (const server of held) server.close();
  }
});

test('a foreign program that takes the port of the stopped server is not believed', CASE_LIMIT, async () => {
  const home = newHome();
  const app = await startApp(home);
  const seen = [];
  let foreign;
  try {
    const { base } = await app.page.evaluate('window.__QUORIX_IPC__.invoke("get_server_access")');
    const port = Number(new URL(base).port);
    // The server ends (as by a crash) and another program takes its port at once.
    const server = execFileSync('pgrep', ['-f', '-P', String(app.child.pid), 'quorix-server.js'], { encoding: 'utf8' }).trim();
    process.kill(Number(server), 'SIGKILL');
    foreign = foreignServer(seen);
    for (let i = 0; i < 50; i++) {
      try {
        await listen(foreign, port);
        break;
      } catch {
        await sleep(100);
      }
    }
    await app.page.evaluate('document.querySelector("[data-action=new-note]").click()');
    const banner = await app.page.waitFor('!document.querySelector("[data-role=banner]").hidden && document.querySelector("[data-role=banner]").textContent', WAIT_MS, 'the refusal');
    assert.match(banner, new RegExp(`127\\.0\\.0\\.1:${port}`));
    await sleep(1000);
    // It was asked (it holds the port), but nothing it answered was shown or run.
    assert.ok(seen.length > 0);
    assert.equal(await app.page.evaluate('document.querySelector(\'[data-note="n_foreign"]\')'), null);
    assert.deepEqual(await app.page.evaluate(unsafeInPage), []);
    assert.deepEqual(beacon.hits, []);
  } finally {
    foreign?.close();
    await stopApp(app);
  }
});

test('a NUL in the path or a link another user planted does not turn a file into an image', CASE_LIMIT, async () => {
  const home = newHome();
  const app = await startApp(home);
  try {
    const shared = newHome('shared');
    const secret = path.join(home, 'secret.txt');
    fs.writeFileSync(secret, 'my private words\n', { mode: 0o600 });
    const png = path.join(home, 'dot.png');
    execFileSync('ffmpeg', ['-loglevel', 'error', '-y', '-f', 'lavfi', '-i', 'color=c=red:s=4x4', '-frames:v', '1', png]);
    fs.symlinkSync(png, path.join(shared, 'planted.png'));
    fs.symlinkSync(secret, path.join(home, 'renamed.png'));
    const canChown = process.getuid() === 0;
    if (canChown) execFileSync('chown', ['-h', '65534:65534', path.join(shared, 'planted.png')]);
    const read = (file) => app.page.evaluate(`window.__QUORIX_IPC__.invoke("read_local_image_file", { path: ${JSON.stringify(file)} }).catch((e) => "error: " + e)`);
    assert.equal(await read('/etc/passwd\u0000.png'),
                 'error: invalid args `path` for command `read_local_image_file`: the path contains a NUL byte');
    assert.equal(await read(path.join(home, 'renamed.png')), 'error: not an image/png file: its content is not that image format');
    if (canChown) {
      assert.equal(await read(path.join(shared, 'planted.png')), `error: refused: the link ${path.join(shared, 'planted.png')} belongs to another user`);
    }
    assert.equal(await read(png), `data:image/png;base64,${fs.readFileSync(png).toString('base64')}`);
  } finally {
    await stopApp(app);
  }
});
