// Paste into the editor: pasted HTML goes through the page's one sanitiser, and images whose file
// the page cannot reach are read from the clipboard and the disk through the shell.
import { sanitizedHtml } from './sanitize.js';
import { errorText, invoke } from './shell.js';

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
    const rich = await call('read_clipboard_richtext');
    if (typeof rich === 'string' && rich.includes('<img')) return rich;
  } catch (error) {
    if (!isMissingCommand(error)) warn(`read_clipboard_richtext failed: ${errorText(error)}`);
  }
  try {
    const html = await call('read_clipboard_html');
    return typeof html === 'string' ? html : null;
  } catch (error) {
    warn(`read_clipboard_html failed: ${errorText(error)}`);
    return null;
  }
}

// Gives file images of a parsed fragment their data URL; those that cannot be read stay as they are.
export async function resolveFileImages(root, call = invoke) {
  for (const image of root.querySelectorAll('img[src]')) {
    const path = fileUrlToPath(image.getAttribute('src'));
    if (path === null) continue;
    try {
      const data = await call('read_local_image_file', { path });
      if (typeof data === 'string' && data.startsWith('data:')) image.setAttribute('src', data);
    } catch (error) {
      console.warn(`read_local_image_file failed: ${errorText(error)}`);
    }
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
  const template = doc.createElement('template');
  template.innerHTML = html;
  await resolveFileImages(template.content, call);
  return sanitize(template.innerHTML);
}
