// Paste and drop into the editor: pasted HTML goes through the page's one sanitiser, images whose
// file the page cannot reach are read from the clipboard and the disk through the shell, and image
// files (a screenshot on the clipboard, files dropped from the file manager) become part of the note.
import { errorText } from '../common/error-text.js';
import { inertContent, sanitizedHtml } from '../common/sanitize.js';
import { invoke, invokeLogged } from '../shell/bridge.js';
import { COMMANDS } from '../shell/commands.js';

// The path of a file URL: scheme and a "localhost" host removed, percent-decoded, runs of "/"
// collapsed, a leading "/" ensured. Null for anything that is not a file URL.
export function fileUrlToPath(url) {
  const match = /^file:(.*)$/i.exec(String(url).trim());
  if (!match) return null;
  let rest = match[1].replace(/^\/\/localhost(?=\/|$)/i, '');
  try {
    rest = decodeURIComponent(rest);
  } catch {
    // a lone "%" stays as it is
  }
  rest = rest.replace(/\/{2,}/g, '/');
  return rest.startsWith('/') ? rest : `/${rest}`;
}

// Pasted HTML whose images all lost their source: the clipboard itself has to be read.
export function imagesLostTheirSource(html) {
  const images = String(html).match(/<img\b[^>]*>/gi) ?? [];
  return images.length > 0 && images.every((tag) => !/\ssrc\s*=/i.test(tag));
}

// A missing command answers "not found" / "unknown command": that is expected, not a warning.
export function isMissingCommand(error) {
  return /not found|unknown command/i.test(errorText(error));
}

// The clipboard's HTML through the shell: the rich-text reader first, then the HTML reader.
export async function readClipboardHtml(call = invoke, warn = console.warn) {
  try {
    const rich = await call(COMMANDS.readClipboardRichtext);
    if (typeof rich === 'string' && rich.includes('<img')) return rich;
  } catch (error) {
    if (!isMissingCommand(error)) warn(`${COMMANDS.readClipboardRichtext} failed: ${errorText(error)}`);
  }
  try {
    const html = await call(COMMANDS.readClipboardHtml);
    return typeof html === 'string' ? html : null;
  } catch (error) {
    warn(`${COMMANDS.readClipboardHtml} failed: ${errorText(error)}`);
    return null;
  }
}

// Gives file images of a parsed fragment their data URL; those that cannot be read stay as they are.
export async function resolveFileImages(root, call = invoke) {
  for (const image of root.querySelectorAll('img[src]')) {
    const path = fileUrlToPath(image.getAttribute('src'));
    if (path === null) continue;
    const data = await invokeLogged(COMMANDS.readLocalImageFile, { path }, call);
    if (typeof data === 'string' && data.startsWith('data:')) image.setAttribute('src', data);
  }
}

// The editor's paste handler: answers the HTML to insert, or null to let the browser paste. The
// HTML is parsed inertly first (a template runs and loads nothing) so that file images can be
// read through the shell; then the sanitiser decides what is left.
export async function pastedHtml(event, { call = invoke, sanitize = sanitizedHtml, doc = globalThis.document } = {}) {
  const own = event.clipboardData?.getData('text/html') ?? '';
  if (!own) return null;
  let html = own;
  if (imagesLostTheirSource(own)) {
    const read = await readClipboardHtml(call);
    if (read && read.includes('<img')) html = read;
  }
  const content = inertContent(html, doc);
  await resolveFileImages(content, call);
  const holder = doc.createElement('div');
  holder.append(content);
  return sanitize(holder.innerHTML);
}

// Images travel inside the note as data: URLs, like the images of pasted HTML: the note and its
// pictures are one record, so a restart, an export, the trash and a conflict copy keep them.
export const IMAGE_TYPES = ['image/png', 'image/jpeg', 'image/gif', 'image/webp', 'image/bmp'];
// A note is stored whole at every save, and the server takes 8 MiB: an image fits with room left.
export const MAX_IMAGE_BYTES = 4 * 1024 * 1024;

// The image files of a paste's or a drop's data.
export function imageFilesOf(transfer) {
  return [...(transfer?.files ?? [])].filter((file) => IMAGE_TYPES.includes(file.type));
}

export async function dataUrlOf(file) {
  const bytes = new Uint8Array(await file.arrayBuffer());
  let binary = '';
  for (let at = 0; at < bytes.length; at += 0x8000) binary += String.fromCharCode(...bytes.subarray(at, at + 0x8000));
  return `data:${file.type};base64,${btoa(binary)}`;
}

// The HTML that puts image files into a note, and the names of those too large to keep.
export async function imagesHtml(files) {
  const parts = [];
  const tooLarge = [];
  for (const file of files) {
    if (file.size > MAX_IMAGE_BYTES) tooLarge.push(file.name || file.type);
    else parts.push(`<img src="${await dataUrlOf(file)}">`);
  }
  return { html: parts.join(''), tooLarge };
}

// Typed characters, line breaks and deletions never put an image into the text; anything else
// (a paste, a drop, undo and redo, the browser's own formatting, an input type not known here) may
// bring one in as a blob: URL. Typing thus skips the look through a long note for such images.
const PLAIN_TYPING = new Set(['insertText', 'insertCompositionText', 'insertParagraph', 'insertLineBreak']);
export const mayBringImages = (inputType) => !(PLAIN_TYPING.has(inputType) || /^delete/.test(inputType ?? ''));

// WebKit puts an image-only paste (and some drops) into the text itself as a blob: URL, which
// lives only as long as the page, and tells the page nothing of the image in the event. Such
// images get their bytes as a data: URL; those that are too large or not an image are taken out.
// Answers whether anything changed and the names of what was taken out.
export async function keepBlobImages(root, fetchBlob = (url) => fetch(url).then((response) => response.blob())) {
  let changed = false;
  const tooLarge = [];
  for (const image of root.querySelectorAll('img[src^="blob:"]')) {
    const url = image.getAttribute('src');
    let blob = null;
    try {
      blob = await fetchBlob(url);
    } catch {
      blob = null;
    }
    if (!image.isConnected || image.getAttribute('src') !== url) continue;
    changed = true;
    if (blob && IMAGE_TYPES.includes(blob.type) && blob.size <= MAX_IMAGE_BYTES) {
      image.setAttribute('src', await dataUrlOf(blob));
    } else {
      if (blob && blob.size > MAX_IMAGE_BYTES) tooLarge.push(image.getAttribute('alt') || blob.type);
      image.remove();
    }
  }
  return { changed, tooLarge };
}

// A file manager's drop reaches the page without the files themselves: WebKit keeps the URI
// list from the page and hands over HTML with the file URLs as link texts. The files among them,
// as paths, each once; the images among those by their name.
export const IMAGE_NAME = /\.(png|jpe?g|gif|webp|bmp)$/i;
export function droppedFilePaths(uriList, html) {
  const fromList = String(uriList ?? '').split(/\r?\n/).map((line) => line.trim())
    .filter((line) => line !== '' && !line.startsWith('#'));
  const fromHtml = String(html ?? '').match(/file:\/\/[^\s"'<>]+/gi) ?? [];
  const paths = [...fromList, ...fromHtml].map(fileUrlToPath).filter((path) => path !== null);
  return [...new Set(paths)];
}

export const droppedImagePaths = (uriList, html) => droppedFilePaths(uriList, html).filter((path) => IMAGE_NAME.test(path));

// Image files read through the shell as data: URLs: the HTML that puts them into a note, and the
// names of those that could not be read or are too large.
export async function fileImagesHtml(paths, call = invoke) {
  const parts = [];
  const left = [];
  for (const path of paths) {
    const data = await invokeLogged(COMMANDS.readLocalImageFile, { path }, call);
    const name = path.split('/').pop();
    if (typeof data !== 'string' || !data.startsWith('data:image/')) left.push(name);
    else if (data.length > (MAX_IMAGE_BYTES * 4) / 3 + 64) left.push(name);
    else parts.push(`<img src="${data.replace(/"/g, '%22')}">`);
  }
  return { html: parts.join(''), left };
}
