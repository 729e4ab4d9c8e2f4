// The page's way into the desktop shell: named commands and application events through the
// framework's internal page object. Outside the shell every call fails with a clear text.
import { errorText } from '../common/error-text.js';
import { COMMANDS } from './commands.js';

export function bridge() {
  return globalThis.__QUORIX_IPC__ ?? null;
}

export function inShell() {
  return bridge() !== null || globalThis.__QUORIX__ !== undefined;
}

export async function invoke(name, args) {
  const ipc = bridge();
  if (!ipc) throw new Error(`${name}: not running in the desktop shell`);
  try {
    return await ipc.invoke(name, args);
  } catch (error) {
    throw new Error(errorText(error));
  }
}

// Calls a command whose failure only needs a log line; answers undefined then. `call` is the
// way to the shell (a test's fake, or a recording's own).
export async function invokeLogged(name, args, call = invoke) {
  try {
    return await call(name, args);
  } catch (error) {
    console.warn(`${name} failed: ${errorText(error)}`);
    return undefined;
  }
}

// Sends an application event to the pages of every window (this one's too); a failure only
// needs a log line. Resolves once sent, never rejects.
export function emit(event, payload) {
  const ipc = bridge();
  if (typeof ipc?.emit !== 'function') return Promise.resolve();
  return Promise.resolve().then(() => ipc.emit(event, payload)).catch((error) => {
    console.warn(`${event} failed: ${errorText(error)}`);
  });
}

// Listens to an application event; answers a function that stops listening.
export function listen(event, handler) {
  const ipc = bridge();
  if (!ipc) return () => {};
  const id = ipc.listen(event, handler);
  return () => ipc.unlisten(id);
}

// Listens to an event that the shell sends only to pages that asked for it (a window's close
// request): the handler is registered here, then its id with the framework. Answers a function
// that stops listening; throws the shell's error when the framework refused.
export async function listenWithShell(event, handler) {
  const ipc = bridge();
  if (!ipc) throw new Error(`${event}: not running in the desktop shell`);
  const id = ipc.listen(event, handler);
  try {
    await invoke(COMMANDS.eventListen, { event, handler: id });
  } catch (error) {
    ipc.unlisten(id);
    throw error;
  }
  return () => {
    ipc.unlisten(id);
    invoke(COMMANDS.eventUnlisten, { event, eventId: id }).catch(() => {});
  };
}

// The shell captures the computer's sound on Linux as well as on macOS and Windows.
export function systemAudioAvailable(userAgent = globalThis.navigator?.userAgent ?? '') {
  return inShell() && /Mac|Win|Linux/.test(userAgent);
}
