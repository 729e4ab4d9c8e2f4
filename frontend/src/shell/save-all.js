// What this page holds and has not stored yet (a note being typed, the recorder's last seconds)
// is stored before its window or the application goes: when the window closes, and when the shell
// sends "quorix:save-all" to every page before the application quits or restarts. Every wait is
// bounded, so a store that hangs cannot keep a window or the application open.
import { errorText } from '../common/error-text.js';
import { withTimeout } from '../common/time-limit.js';
import { invoke, invokeLogged, listenWithShell } from './bridge.js';
import { COMMANDS } from './commands.js';

export const SAVE_ALL_EVENT = 'quorix:save-all';
// Below the shell's own limit (3 s), so the page's answer arrives before the shell stops waiting.
export const SAVE_WAIT_MS = 2500;

const holders = new Set();

// `store` is an async function that stores what one part of the page holds. Answers a function
// that takes it off the list.
export function holdUnsaved(store) {
  holders.add(store);
  return () => holders.delete(store);
}

// Stores everything held here; resolves "done" once each store has finished or failed,
// "timeout" when the wait ran out first. Never rejects.
export function saveAll(waitMs = SAVE_WAIT_MS, timers = globalThis) {
  const stores = [...holders].map((store) => Promise.resolve().then(store).catch((error) => {
    console.warn(`storing before the window goes failed: ${errorText(error)}`);
  }));
  return withTimeout(Promise.all(stores), waitMs, timers.setTimeout, timers.clearTimeout);
}

// The shell's request before the application goes: store, then answer with the round's number.
export async function answerSaveRequests({ listenWith = listenWithShell, call = invoke, save = saveAll } = {}) {
  try {
    await listenWith(SAVE_ALL_EVENT, async (event) => {
      await save();
      await invokeLogged(COMMANDS.saveAllDone, { round: event?.payload?.round }, call);
    });
  } catch (error) {
    // The shell then does not wait for this page.
    console.warn(`listening for ${SAVE_ALL_EVENT} failed: ${errorText(error)}`);
  }
}
