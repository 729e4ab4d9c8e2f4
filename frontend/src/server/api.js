// Requests to the local server: notes and their attachments.
import { fetchLocal, forgetServerAccess, NotOurServer, serverAccess } from './access.js';
import { lanRoute, preferLan } from './lan-route.js';

// The local server, or its LAN route when the user prefers that and one was found. The LAN route
// leads to another machine's server: it never gets this launch's secret.
async function send(path, options) {
  const route = preferLan() ? lanRoute() : null;
  if (route) return fetch(`http://${route}/api${path}`, options);
  const access = await serverAccess();
  try {
    return await fetchLocal(access, `${access.base}${path}`, options);
  } catch (error) {
    // The shell may have started the server again elsewhere since (a failed move of the data
    // folder); once asked anew, an address that changed is tried once.
    if (!(error instanceof NotOurServer || error instanceof TypeError)) throw error;
    forgetServerAccess();
    const fresh = await serverAccess();
    if (fresh.base === access.base && fresh.key === access.key) throw error;
    return fetchLocal(fresh, `${fresh.base}${path}`, options);
  }
}

async function request(path, options = {}) {
  const response = await send(path, options);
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
  // True once the shell has handed over this launch's server.
  ready: () => serverAccess().then(() => true, () => false),
  // Summaries without bodies; `todo` tells a to-do list.
  listNotes: () => request('/notes'),
  // The notes whose title or text holds every word of `text`, best first, with their matches.
  searchNotes: (text, limit = 50) => request(`/search?q=${encodeURIComponent(text)}&limit=${limit}`),
  // The to-do lists with their bodies.
  listTasks: () => request('/tasks'),
  getNote: (id) => request(noteUrl(id)),
  createNote: (fields) => request('/notes', json(fields)),
  // fields carry the `revision` the change was made on; a stale one is refused with 409.
  updateNote: (id, fields) => request(noteUrl(id), json(fields)),
  trashNote: (id) => request(`${noteUrl(id)}/trash`, { method: 'POST' }),
  restoreNote: (id) => request(`${noteUrl(id)}/restore`, { method: 'POST' }),
  listTrash: () => request('/trash'),
  emptyTrash: () => request('/trash/empty', { method: 'POST' }),
  listNotebooks: () => request('/notebooks'),
  createNotebook: (name) => request('/notebooks', json({ name })),
  renameNotebook: (from, to) => request('/notebooks/rename', json({ from, to })),
  // Its notes go to the trash.
  deleteNotebook: (name) => request('/notebooks/delete', json({ name })),
  // Each with `url` (a read link for media elements) and `path` (the file on disk).
  listAttachments: (id) => request(`${noteUrl(id)}/attachments`),
  listAllAttachments: () => request('/attachments'),
  uploadAttachment: (id, name, bytes, type) => request(
    `${noteUrl(id)}/attachments?name=${encodeURIComponent(name)}`,
    { method: 'POST', headers: { 'Content-Type': type || 'application/octet-stream' }, body: bytes }),
  // A file on this machine (chosen in the open dialog or dropped) copied in by the server.
  copyAttachment: (id, path) => request(`${noteUrl(id)}/attachments/copy`, json({ path })),
};
