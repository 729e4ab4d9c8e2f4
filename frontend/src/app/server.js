// Requests to the local server: notes and their attachments.
import { resolveApiBase } from './api-base.js';
import { t } from '../i18n/i18n.js';
import { lanRoute, preferLan } from './lan-route.js';

// The local server, or its LAN route when the user prefers that and one was found.
function base() {
  const route = preferLan() ? lanRoute() : null;
  if (route) return `http://${route}/api`;
  const found = resolveApiBase(globalThis.__QUORIX_API_BASE__, globalThis.localStorage);
  if (!found) throw new Error(t('server.missing'));
  return found;
}

async function request(path, options = {}) {
  const response = await fetch(`${base()}${path}`, options);
  const text = await response.text();
  let body = null;
  try {
    body = text ? JSON.parse(text) : null;
  } catch {
    body = null;
  }
  if (!response.ok) {
    // The status and the answer travel with the error: a refused save (409) carries the stored note.
    throw Object.assign(new Error(body?.error ?? `HTTP ${response.status}`), { status: response.status, answer: body });
  }
  return body;
}

const json = (value) => ({
  method: 'POST', headers: { 'Content-Type': 'application/json' }, body: JSON.stringify(value),
});
const noteUrl = (id) => `/notes/${encodeURIComponent(id)}`;

export const server = {
  ready: () => resolveApiBase(globalThis.__QUORIX_API_BASE__, globalThis.localStorage) !== null,
  listNotes: () => request('/notes?body=1'),
  getNote: (id) => request(noteUrl(id)),
  createNote: (fields) => request('/notes', json(fields)),
  // fields carry the `revision` the change was made on; a stale one is refused with 409.
  updateNote: (id, fields) => request(noteUrl(id), json(fields)),
  trashNote: (id) => request(`${noteUrl(id)}/trash`, { method: 'POST' }),
  restoreNote: (id) => request(`${noteUrl(id)}/restore`, { method: 'POST' }),
  listTrash: () => request('/trash'),
  emptyTrash: () => request('/trash/empty', { method: 'POST' }),
  listAttachments: (id) => request(`${noteUrl(id)}/attachments`),
  uploadAttachment: (id, name, bytes, type) => request(
    `${noteUrl(id)}/attachments?name=${encodeURIComponent(name)}`,
    { method: 'POST', headers: { 'Content-Type': type || 'application/octet-stream' }, body: bytes }),
};
