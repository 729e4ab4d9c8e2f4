// The page's way into the desktop shell: named commands and application events through the
// framework's internal page object. Outside the shell every call fails with a clear text.
export function bridge() {
  return globalThis.__QUORIX_IPC__ ?? null;
}

export function inShell() {
  return bridge() !== null || globalThis.__QUORIX__ !== undefined;
}

export function errorText(error) {
  if (error !== null && typeof error === 'object' && typeof error.message === 'string') return error.message;
  return String(error);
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

// Calls a command whose failure only needs a log line.
export async function invokeLogged(name, args) {
  try {
    return await invoke(name, args);
  } catch (error) {
    console.warn(`${name} failed: ${errorText(error)}`);
    return undefined;
  }
}

// Listens to an application event; answers a function that stops listening.
export function listen(event, handler) {
  const ipc = bridge();
  if (!ipc) return () => {};
  const id = ipc.listen(event, handler);
  return () => ipc.unlisten(id);
}

// The shell captures the computer's sound on Linux as well as on macOS and Windows.
export function systemAudioAvailable(userAgent = globalThis.navigator?.userAgent ?? '') {
  return inShell() && /Mac|Win|Linux/.test(userAgent);
}
