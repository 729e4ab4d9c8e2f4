// Where the local server listens. The shell leaves its origin in __QUORIX_API_BASE__ (it may come
// late, after the server started); the page keeps a copy in "quorix.desktop.apiBase" for when
// the global is missing. Requests go to that origin + "/api".
export const SAVED_KEY = 'quorix.desktop.apiBase';

export function resolveApiBase(globalValue, storage) {
  if (typeof globalValue === 'string' && globalValue !== '') {
    try {
      storage?.setItem(SAVED_KEY, globalValue);
    } catch {
      // storage full or refused: the global still serves this time
    }
    return `${globalValue.replace(/\/+$/, '')}/api`;
  }
  let saved = null;
  try {
    saved = storage?.getItem(SAVED_KEY) ?? null;
  } catch {
    saved = null;
  }
  return saved ? `${saved.replace(/\/+$/, '')}/api` : null;
}
