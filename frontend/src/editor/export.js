// Export of a note into the user's Downloads folder under a name no file has yet.
import { escapeHtml } from '../common/dom.js';
import { invoke } from '../shell/bridge.js';
import { COMMANDS } from '../shell/commands.js';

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

// One file-system name holds 255 bytes; the stem leaves room for ".html" and for the longest
// number freeFileName may add (" (1700000000000)").
export const MAX_NAME_BYTES = 255;
const STEM_BYTES = MAX_NAME_BYTES - '.html'.length - ' (1700000000000)'.length;
const graphemes = new Intl.Segmenter(undefined, { granularity: 'grapheme' });

// The longest start of the text that fits in `limit` bytes of UTF-8, ending on a whole character
// (an emoji or a letter with its accents is never split).
export function cutToBytes(text, limit) {
  const encoder = new TextEncoder();
  let out = '';
  let bytes = 0;
  for (const { segment } of graphemes.segment(text)) {
    const size = encoder.encode(segment).length;
    if (bytes + size > limit) break;
    out += segment;
    bytes += size;
  }
  return out;
}

// Half of a UTF-16 pair without its other half is no character: no file system name can hold it.
const LONE_SURROGATE = /[\ud800-\udbff](?![\udc00-\udfff])|(?<![\ud800-\udbff])[\udc00-\udfff]/g;

// A file name from a note title: characters no file system takes become "_".
export function exportName(title, fallback) {
  const cleaned = String(title ?? '').replace(/[\\/:*?"<>|\u0000-\u001f]/g, '_').replace(LONE_SURROGATE, '_').trim();
  return `${cutToBytes(cleaned, STEM_BYTES).trim() || fallback}.html`;
}

// The raw body of the fs plug-in's write: a JSON header, one 0 byte, then the contents.
export function writeFileBody(path, contents) {
  const header = new TextEncoder().encode(JSON.stringify({ path }));
  const body = new Uint8Array(header.length + 1 + contents.length);
  body.set(header, 0);
  body.set(contents, header.length + 1);
  return body;
}

// What the editor's own style sheet gives a note's text, so the file looks as the note did: the
// checklist's boxes (ticked or not) are drawn by style, not written in the text.
export const EXPORT_STYLE = [
  'body { font-family: system-ui, sans-serif; line-height: 1.5; max-width: 50rem; margin: 2rem auto; padding: 0 1rem; }',
  'img { max-width: 100%; }',
  'ul[data-todo] { list-style: none; padding-left: 1.8rem; }',
  'ul[data-todo] > li { position: relative; }',
  'ul[data-todo] > li::before { content: "☐"; position: absolute; left: -1.5rem; }',
  'ul[data-todo] > li[data-done=true]::before { content: "☑"; }',
  'ul[data-todo] > li[data-done=true] { text-decoration: line-through; color: #57606a; }',
].join('\n');

// A note as one HTML file: its title (as text) and its text (images are inside it as data: URLs).
export function noteHtml(title, bodyHtml) {
  const heading = escapeHtml(title);
  return `<!doctype html><meta charset="utf-8"><title>${heading}</title>\n<style>\n${EXPORT_STYLE}\n</style>\n<h1>${heading}</h1>\n${bodyHtml}\n`;
}

export async function exportToDownloads(name, html, call = invoke) {
  const folder = await call(COMMANDS.pathResolveDirectory, { directory: 'download' });
  const pathOf = (file) => `${folder.replace(/\/+$/, '')}/${file}`;
  // A new account may not have the folder yet.
  await call(COMMANDS.fsMkdir, { path: folder, recursive: true }).catch(() => {});
  const free = await freeFileName(name, (file) => call(COMMANDS.fsExists, { path: pathOf(file) }));
  const path = pathOf(free);
  await call(COMMANDS.fsWriteFile, writeFileBody(path, new TextEncoder().encode(html)));
  return path;
}
