// Evaluates an expression in the page of a running WebKitGTK application through its remote
// inspector (WEBKIT_INSPECTOR_HTTP_SERVER) and prints the awaited value as JSON.
// Usage: node --experimental-websocket inspect_page.mjs PORT PAGE_URL_PART EXPRESSION
const [port, urlPart, expression] = process.argv.slice(2);
const deadline = Date.now() + 30000;
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// The target list is an HTML page; each inspectable page links to its WebSocket path and names
// its URL nearby. Waits until a page whose URL contains urlPart is listed.
async function findSocketPath() {
  while (Date.now() < deadline) {
    try {
      const html = await (await fetch(`http://127.0.0.1:${port}/`)).text();
      const paths = [...html.matchAll(/\/socket\/\d+\/\d+\/WebPage/g)].map((m) => m[0]);
      if (paths.length > 0 && html.includes(urlPart)) return paths[paths.length - 1];
    } catch {
      // the inspector is not up yet
    }
    await sleep(100);
  }
  throw new Error(`no inspectable page with ${urlPart}`);
}

function connect(path) {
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
  const opened = new Promise((resolve, reject) => {
    socket.addEventListener('open', resolve);
    socket.addEventListener('error', () => reject(new Error('inspector socket failed')));
  });
  // Every page command travels wrapped in Target.sendMessageToTarget.
  const send = (method, params) => {
    const id = nextId++;
    const inner = JSON.stringify({ id, method, params });
    socket.send(JSON.stringify({ id: nextId++, method: 'Target.sendMessageToTarget',
                                 params: { targetId, message: inner } }));
    return new Promise((resolve) => waiting.set(id, resolve));
  };
  return { opened, targetReady, send, close: () => socket.close() };
}

async function main() {
  const page = connect(await findSocketPath());
  await page.opened;
  await page.targetReady;
  // WebKit's evaluate cannot await: take the promise object, then await it by id.
  const evaluated = await page.send('Runtime.evaluate', { expression });
  if (evaluated.error || evaluated.result.wasThrown) throw new Error(JSON.stringify(evaluated));
  const awaited = await page.send('Runtime.awaitPromise', {
    promiseObjectId: evaluated.result.result.objectId, returnByValue: true });
  if (awaited.error || awaited.result.wasThrown) throw new Error(JSON.stringify(awaited));
  process.stdout.write(`${JSON.stringify(awaited.result.result.value)}\n`);
  page.close();
}

const timer = setTimeout(() => {
  process.stderr.write('inspector: timed out\n');
  process.exit(1);
}, 40000);
main().then(() => {
  clearTimeout(timer);
  process.exit(0);
}, (error) => {
  process.stderr.write(`inspector: ${error.message}\n`);
  process.exit(1);
});
