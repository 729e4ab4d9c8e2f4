// Drives the page of the running shipped application through WebKit's remote inspector
// (WEBKIT_INSPECTOR_HTTP_SERVER): evaluates expressions as if the user acted (so clicks count
// as user gestures) and awaits their promises.
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// The inspector's target list: each row names a page's URL, then its socket.
async function findSocketPath(port, urlPart, deadline) {
  while (Date.now() < deadline) {
    try {
      const html = await (await fetch(`http://127.0.0.1:${port}/`)).text();
      const rows = [...html.matchAll(/targeturl">([^<]*)<[\s\S]*?(\/socket\/\d+\/\d+\/WebPage)/g)];
      const row = rows.findLast((m) => m[1].includes(urlPart));
      if (row) return row[2];
    } catch {
      // the inspector is not up yet
    }
    await sleep(100);
  }
  throw new Error(`no inspectable page with ${urlPart}`);
}

export async function connectPage(port, urlPart = 'index.html', timeoutMs = 30000) {
  const path = await findSocketPath(port, urlPart, Date.now() + timeoutMs);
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
  await new Promise((resolve, reject) => {
    socket.addEventListener('open', resolve);
    socket.addEventListener('error', () => reject(new Error('inspector socket failed')));
  });
  await targetReady;
  const send = (method, params) => {
    if (socket.readyState !== WebSocket.OPEN) return Promise.resolve({ error: 'the inspector connection closed' });
    const id = nextId++;
    socket.send(JSON.stringify({ id: nextId++, method: 'Target.sendMessageToTarget',
                                 params: { targetId, message: JSON.stringify({ id, method, params }) } }));
    return new Promise((resolve) => waiting.set(id, resolve));
  };
  return {
    // The value of an expression (a promise is awaited), as JSON.
    async evaluate(expression) {
      const evaluated = await send('Runtime.evaluate', { expression: `Promise.resolve(${expression})`, emulateUserGesture: true });
      if (evaluated.error || evaluated.result.wasThrown) throw new Error(JSON.stringify(evaluated));
      const awaited = await send('Runtime.awaitPromise', {
        promiseObjectId: evaluated.result.result.objectId, returnByValue: true });
      if (awaited.error || awaited.result.wasThrown) throw new Error(JSON.stringify(awaited.result?.result ?? awaited));
      return awaited.result.result.value;
    },
    // Evaluates until the value is truthy.
    async waitFor(expression, timeoutMs = 20000, what = expression) {
      const deadline = Date.now() + timeoutMs;
      for (;;) {
        const value = await this.evaluate(expression).catch(() => null);
        if (value) return value;
        if (closed) throw new Error(`the inspector connection closed while waiting for ${what}`);
        if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
        await sleep(200);
      }
    },
    close: () => socket.close(),
  };
}
