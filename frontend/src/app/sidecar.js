// The text the shell leaves when the local server did not start: the global when it is a
// non-empty text, else the session's copy; null when there is none.
export const SIDECAR_KEY = 'quorix.desktop.sidecarFailed';

export function sidecarFailure(global = globalThis.__QUORIX_SIDECAR_FAILED__, storage = globalThis.sessionStorage) {
  if (typeof global === 'string' && global.trim() !== '') return global;
  try {
    const saved = storage?.getItem(SIDECAR_KEY);
    return typeof saved === 'string' && saved.trim() !== '' ? saved : null;
  } catch {
    return null;
  }
}
