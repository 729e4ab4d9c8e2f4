// Drives the page of the running shipped application through WebKit's remote inspector
// (WEBKIT_INSPECTOR_HTTP_SERVER): evaluates expressions as if the user acted (so clicks count
// as user gestures) and awaits their promises.
// Every call is bounded: a page that never answers (a busy or gone web process whose socket stays
// open, a promise the shell never settles) fails the call with what it waited for and how long,
// instead of holding the test until CTest's timeout with nothing said.
import { setTimeout as sleep } from 'node:timers/promises';

// How long one inspector call may take. Generous: a loaded machine answers slowly, never this late.
export const CALL_LIMIT_MS = 30000;

// The messages the page shows (its banner, a note's notice), for a failed wait's message.
const PAGE_MESSAGES = `[...document.querySelectorAll('[data-role=banner], [data-role=note-notice]')]
  .filter((e) => !e.hidden && e.textContent.trim()).map((e) => e.textContent.trim()).join(' | ')`;

// An expression short enough for an error message.
const shortened = (expression) => (expression.length > 160 ? `${expression.slice(0, 157)}...` : expression);

// `promise`, or a rejection with `message(seconds)` once `ms` passed; `onLate` runs then.
export function within(promise, ms, message, onLate = () => {}) {
  let timer;
  const late = new Promise((resolve, reject) => {
    timer = setTimeout(() => {
      onLate();
      reject(new Error(message((ms / 1000).toFixed(1))));
    }, ms);
  });
  return Promise.race([promise, late]).finally(() => clearTimeout(timer));
}

// The inspector's target list: each row names a page's URL, then its socket.
async function findSocketPath(port, urlPart, deadline) {
  let last = 'no answer yet';
  while (Date.now() < deadline) {
    try {
      const response = await fetch(`http://127.0.0.1:${port}/`, { signal: AbortSignal.timeout(5000) });
      const html = await response.text();
      const rows = [...html.matchAll(/targeturl">([^<]*)<[\s\S]*?(\/socket\/\d+\/\d+\/WebPage)/g)];
      const row = rows.findLast((m) => m[1].includes(urlPart));
      if (row) return row[2];
      last = `pages listed: ${rows.map((m) => m[1]).join(', ') || 'none'}`;
    } catch (error) {
      // the inspector is not up yet
      last = error.message;
    }
    await sleep(100);
  }
  throw new Error(`no inspectable page with ${urlPart} (${last})`);
}

export async function connectPage(port, urlPart = 'index.html', timeoutMs = CALL_LIMIT_MS) {
  const deadline = Date.now() + timeoutMs;
  const path = await findSocketPath(port, urlPart, deadline);
  const socket = new WebSocket(`ws://127.0.0.1:${port}${path}`);
  let nextId = 1;
  let targetId = null;
  const waiting = new Map();
  const targetReady = new Promise((resolve) => {
    socket.addEventListener('message', (event) => {
      const message = JSON.parse(event.data);
      if (message.method === 'Target.targetCreated' && message.params.targetInfo.type === 'page') {
        targetId = message.params.targetInfo.targetId;
        resolve();
      } else if (message.method === 'Target.dispatchMessageFromTarget') {
        const inner = JSON.parse(message.params.message);
        const pending = waiting.get(inner.id);
        if (pending) {
          waiting.delete(inner.id);
          pending(inner);
        }
      }
    });
  });
  // A page that goes (its application ended or restarted) answers nothing more.
  let closed = false;
  socket.addEventListener('close', () => {
    closed = true;
    for (const pending of waiting.values()) pending({ error: 'the inspector connection closed' });
    waiting.clear();
  });
  const opened = new Promise((resolve, reject) => {
    socket.addEventListener('open', resolve);
    socket.addEventListener('error', () => reject(new Error('inspector socket failed')));
  });
  const remaining = () => Math.max(1000, deadline - Date.now());
  try {
    await within(opened, remaining(), (s) => `the inspector socket of ${urlPart} did not open within ${s} s`);
    await within(targetReady, remaining(), (s) => `the inspector named no page target of ${urlPart} within ${s} s`);
  } catch (error) {
    socket.close();
    throw error;
  }

  // One inspector method of a call that may take `limitMs` until `until`; `what` names the call in
  // the error of a page that does not answer by then.
  const send = (method, params, until, limitMs, what) => {
    if (socket.readyState !== WebSocket.OPEN) return Promise.resolve({ error: 'the inspector connection closed' });
    const id = nextId++;
    socket.send(JSON.stringify({ id: nextId++, method: 'Target.sendMessageToTarget',
                                 params: { targetId, message: JSON.stringify({ id, method, params }) } }));
    const answered = new Promise((resolve) => waiting.set(id, resolve));
    return within(answered, Math.max(0, until - Date.now()),
                  () => `the page did not answer ${method} for ${what} within ${(limitMs / 1000).toFixed(1)} s`,
                  () => waiting.delete(id));
  };
  return {
    // The value of an expression (a promise is awaited), as JSON; fails after `limitMs`.
    async evaluate(expression, limitMs = CALL_LIMIT_MS) {
      const until = Date.now() + limitMs;
      const what = shortened(expression);
      const evaluated = await send('Runtime.evaluate', { expression: `Promise.resolve(${expression})`, emulateUserGesture: true },
                                   until, limitMs, what);
      if (evaluated.error || evaluated.result.wasThrown) throw new Error(JSON.stringify(evaluated));
      const awaited = await send('Runtime.awaitPromise', {
        promiseObjectId: evaluated.result.result.objectId, returnByValue: true }, until, limitMs, what);
      if (awaited.error || awaited.result.wasThrown) throw new Error(JSON.stringify(awaited.result?.result ?? awaited));
      return awaited.result.result.value;
    },
    // Evaluates until the value is truthy; no call outlasts the deadline by more than a moment.
    async waitFor(expression, waitMs = 20000, what = expression) {
      const started = Date.now();
      const givenUpAt = started + waitMs;
      for (;;) {
        const limit = Math.min(CALL_LIMIT_MS, Math.max(1000, givenUpAt - Date.now()));
        let last;
        const value = await this.evaluate(expression, limit).then((answer) => {
          last = JSON.stringify(answer);
          return answer;
        }, (error) => {
          last = error.message;
          return null;
        });
        if (value) return value;
        if (closed) throw new Error(`the inspector connection closed while waiting for ${what}`);
        if (Date.now() > givenUpAt) {
          const waited = ((Date.now() - started) / 1000).toFixed(1);
          const shown = await this.evaluate(PAGE_MESSAGES, 2000).catch(() => '');
          throw new Error(`timed out after ${waited} s waiting for ${what}` +
                          ` (last answer: ${last})${shown ? `; the page says: ${shown}` : ''}`);
        }
        await sleep(200);
      }
    },
    close: () => socket.close(),
  };
}
