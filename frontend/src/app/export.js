// Export of a note into the user's Downloads folder under a name no file has yet.
import { invoke } from './shell.js';

// The name itself, then "stem (1).ext" to "stem (100).ext", last "stem ({now}).ext".
export async function freeFileName(name, exists, now = Date.now) {
  if (!await exists(name)) return name;
  const dot = name.lastIndexOf('.');
  const [stem, ext] = dot > 0 ? [name.slice(0, dot), name.slice(dot)] : [name, ''];
  for (let n = 1; n <= 100; n += 1) {
    const candidate = `${stem} (${n})${ext}`;
    if (!await exists(candidate)) return candidate;
  }
  return `${stem} (${now()})${ext}`;
}

// A file name from a note title: characters no file system takes become "_".
export function exportName(title, fallback) {
  const cleaned = String(title ?? '').replace(/[\\/:*?"<>|\u0000-\u001f]/g, '_').trim().slice(0, 120);
  return `${cleaned || fallback}.html`;
}

// The raw body of the fs plug-in's write: a JSON header, one 0 byte, then the contents.
export function writeFileBody(path, contents) {
  const header = new TextEncoder().encode(JSON.stringify({ path }));
  const body = new Uint8Array(header.length + 1 + contents.length);
  body.set(header, 0);
  body.set(contents, header.length + 1);
  return body;
}

export async function exportToDownloads(name, html, call = invoke) {
  const folder = await call('plugin:path|resolve_directory', { directory: 'download' });
  const pathOf = (file) => `${folder.replace(/\/+$/, '')}/${file}`;
  // A new account may not have the folder yet.
  await call('plugin:fs|mkdir', { path: folder, recursive: true }).catch(() => {});
  const free = await freeFileName(name, (file) => call('plugin:fs|exists', { path: pathOf(file) }));
  const path = pathOf(free);
  await call('plugin:fs|write_file', writeFileBody(path, new TextEncoder().encode(html)));
  return path;
}
