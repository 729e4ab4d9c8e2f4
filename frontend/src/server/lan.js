// The page's route to its own server over the local network: servers found by the shell's LAN
// discovery that carry the id of the server the page is bound to, and the addresses seen before,
// probed one after another; the first that answers with the same id is the route.
import { invoke, invokeLogged } from '../shell/bridge.js';
import { fetchLocal, serverAccess } from './access.js';
import { COMMANDS } from '../shell/commands.js';

export const BOUND_ID_KEY = 'quorix.server.boundId';
export const ADDRS_KEY = 'quorix.lan.addrs';
export const PREFER_KEY = 'quorix.lan.prefer';
export const PROBE_TIMEOUT_MS = 1500;
export const SUCCESS_WAIT_MS = 30000;
export const MAX_WAIT_MS = 10 * 60 * 1000;

// "address:port" of every discovered server with the bound id, in the order found, once each.
export function lanCandidates(peers, boundId) {
  if (!Array.isArray(peers) || !boundId) return [];
  const found = [];
  for (const peer of peers) {
    if (!peer || peer.server_id !== boundId || !peer.addr || !peer.port) continue;
    const candidate = `${peer.addr}:${peer.port}`;
    if (!found.includes(candidate)) found.push(candidate);
  }
  return found;
}

// The wait before the next automatic resolution: 30 s after a success; after a failure the last
// wait doubles, up to 10 minutes.
export function nextWait(previousWait, succeeded) {
  if (succeeded) return SUCCESS_WAIT_MS;
  return Math.min((previousWait ?? SUCCESS_WAIT_MS) * 2, MAX_WAIT_MS);
}

function readList(storage, key) {
  try {
    const value = JSON.parse(storage?.getItem(key) ?? '[]');
    return Array.isArray(value) ? value.filter((v) => typeof v === 'string') : [];
  } catch {
    return [];
  }
}

// Asks "/health" under "http://{candidate}/api"; the server's id, or null.
export async function probeHealth(candidate, fetchImpl = globalThis.fetch, timeoutMs = PROBE_TIMEOUT_MS) {
  const controller = new AbortController();
  const timer = setTimeout(() => controller.abort(), timeoutMs);
  try {
    const response = await fetchImpl(`http://${candidate}/api/health`, { signal: controller.signal });
    if (!response.ok) return null;
    const body = await response.json();
    return typeof body?.server_id === 'string' ? body.server_id : null;
  } catch {
    return null;
  } finally {
    clearTimeout(timer);
  }
}

// One resolution: the route ("address:port") or null.
export async function resolveLanRoute({ storage = globalThis.localStorage, call = invoke, probe = probeHealth } = {}) {
  const boundId = storage?.getItem(BOUND_ID_KEY);
  if (!boundId) return null;
  const peers = await invokeLogged(COMMANDS.discoverLanServers, undefined, call);
  const candidates = lanCandidates(peers, boundId);
  for (const saved of readList(storage, ADDRS_KEY)) if (!candidates.includes(saved)) candidates.push(saved);
  for (const candidate of candidates) {
    if (await probe(candidate) === boundId) {
      const kept = [candidate, ...candidates.filter((c) => c !== candidate)].slice(0, 8);
      storage?.setItem(ADDRS_KEY, JSON.stringify(kept));
      return candidate;
    }
  }
  return null;
}

// Resolves now and then again on the schedule; reports every result. Answers a stop function.
export function scheduleLanRoute(report, { resolve = resolveLanRoute, setTimer = setTimeout, clearTimer = clearTimeout } = {}) {
  let wait = null;
  let timer = null;
  let stopped = false;
  const round = async () => {
    const route = await resolve().catch(() => null);
    if (stopped) return;
    wait = nextWait(wait, route !== null);
    report(route, wait);
    timer = setTimer(round, wait);
  };
  round();
  return () => {
    stopped = true;
    if (timer !== null) clearTimer(timer);
  };
}

// Remembers the id of the server the page talks to, from its "/health".
export async function rememberBoundId(apiBase, storage = globalThis.localStorage, fetchImpl = globalThis.fetch) {
  try {
    const body = await (await fetchImpl(`${apiBase}/health`)).json();
    if (typeof body?.server_id === 'string') storage?.setItem(BOUND_ID_KEY, body.server_id);
  } catch {
    // the server is not up yet; the next look tries again
  }
}

// The id of this launch's own server, once the shell has handed it over and it answers.
export async function rememberLaunchServer(storage = globalThis.localStorage) {
  const access = await serverAccess().catch(() => null);
  if (access) await rememberBoundId(access.base, storage, (url) => fetchLocal(access, url));
}
