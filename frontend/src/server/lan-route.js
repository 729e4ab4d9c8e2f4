// The LAN route of this page: resolved on the schedule while the page runs, used for requests
// when the user prefers it ("quorix.lan.prefer" = "1").
import { PREFER_KEY, resolveLanRoute, scheduleLanRoute } from './lan.js';

const listeners = new Set();
let current = { route: null, checkedAt: null, nextWaitMs: null };
let stop = null;

export const lanRoute = () => current.route;
export const lanState = () => current;

export function preferLan(storage = globalThis.localStorage) {
  try {
    return storage?.getItem(PREFER_KEY) === '1';
  } catch {
    return false;
  }
}

export function setPreferLan(on) {
  globalThis.localStorage?.setItem(PREFER_KEY, on ? '1' : '0');
}

export function onLanRoute(listener) {
  listeners.add(listener);
  return () => listeners.delete(listener);
}

function report(route, nextWaitMs) {
  current = { route, checkedAt: Date.now(), nextWaitMs };
  for (const listener of listeners) listener(current);
}

export function startLanRoute() {
  if (stop === null) stop = scheduleLanRoute(report);
}

// A resolution now, outside the schedule (the settings' button).
export async function resolveLanNow() {
  const route = await resolveLanRoute().catch(() => null);
  report(route, current.nextWaitMs);
  return route;
}
