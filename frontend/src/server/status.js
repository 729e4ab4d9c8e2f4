// What the shell tells the page about its local server. Window "main" hears of a new address
// ("quorix:api-base-changed"), a start that failed ("quorix:sidecar-failed", with the text it
// leaves) and a late start ("quorix:sidecar-recovered") as DOM events; every window hears of the
// server listening ("server-ready") as an application event. The page waits for these words
// instead of asking again on a timer.
import { listen } from '../shell/bridge.js';

export const SIDECAR_KEY = 'quorix.desktop.sidecarFailed';
export const SERVER_WORDS = ['quorix:api-base-changed', 'quorix:sidecar-failed', 'quorix:sidecar-recovered'];
export const SERVER_READY = 'server-ready';

// The text the shell leaves when the local server did not start: the global when it is a
// non-empty text, else the session's copy; null when there is none.
export function sidecarFailure(global = globalThis.__QUORIX_SIDECAR_FAILED__, storage = globalThis.sessionStorage) {
  if (typeof global === 'string' && global.trim() !== '') return global;
  try {
    const saved = storage?.getItem(SIDECAR_KEY);
    return typeof saved === 'string' && saved.trim() !== '' ? saved : null;
  } catch {
    return null;
  }
}

// Calls `onWord` at each word of the shell about its server. Answers a function that stops.
export function watchServer(onWord, { target = globalThis, subscribe = listen } = {}) {
  for (const name of SERVER_WORDS) target.addEventListener?.(name, onWord);
  const stopReady = subscribe(SERVER_READY, onWord);
  return () => {
    for (const name of SERVER_WORDS) target.removeEventListener?.(name, onWord);
    stopReady();
  };
}

// Runs `attempt` now and again at each word of the shell about its server, one run at a time: a
// word that comes while a run is under way brings one more run right after it, so a server that
// came up during a failing attempt is not missed. Answers a function that stops.
export function onServerWords(attempt, watch = watchServer) {
  let running = false;
  let again = false;
  let stopped = false;
  const run = async () => {
    if (stopped) return;
    if (running) {
      again = true;
      return;
    }
    running = true;
    try {
      await attempt();
    } catch (error) {
      console.warn(`after the server's word: ${error?.message ?? error}`);
    } finally {
      running = false;
    }
    if (again) {
      again = false;
      await run();
    }
  };
  // Listening first: a word sent while the first run is under way is heard.
  const stop = watch(() => { run(); });
  run();
  return () => {
    stopped = true;
    stop();
  };
}
