// What the editor's text does with typing, clicks, pastes and drops.
import { sanitizedHtml } from '../common/sanitize.js';
import { openLink } from '../shell/links.js';
import { droppedFilePaths, imageFilesOf, IMAGE_NAME, keepBlobImages, mayBringImages, pastedHtml } from './paste.js';

// ctx: { selection, run(name, value), changed(), images, attach(paths) } (see editor.js).
export function listenToBody(body, ctx) {
  listenToTyping(body, ctx);
  listenToPaste(body, ctx);
  listenToDrops(body, ctx);
}

function listenToTyping(body, { selection, changed, images }) {
  body.addEventListener('input', (event) => {
    changed();
    if (mayBringImages(event.inputType) && body.querySelector('img[src^="blob:"]')) {
      keepBlobImages(body).then(({ changed: kept, tooLarge }) => {
        if (kept) changed();
        images.tellLeftOut(tooLarge);
      });
    }
  });
  body.addEventListener('keyup', selection.keep);
  body.addEventListener('mouseup', selection.keep);
  // Links open outside with Ctrl (or Cmd) and a click; a click on a checklist box ticks it.
  body.addEventListener('click', (event) => {
    const link = event.target.closest?.('a[href]');
    if (link && (event.ctrlKey || event.metaKey)) {
      event.preventDefault();
      openLink(link.getAttribute('href'));
      return;
    }
    const item = event.target.closest?.('ul[data-todo] > li');
    if (item && event.offsetX < 0) {
      item.dataset.done = item.dataset.done === 'true' ? 'false' : 'true';
      changed();
    }
  });
}

function listenToPaste(body, { selection, run, images }) {
  body.addEventListener('paste', (event) => {
    const files = imageFilesOf(event.clipboardData);
    if (event.clipboardData?.types?.includes('text/html')) {
      event.preventDefault();
      selection.keep();
      pastedHtml(event).then((html) => {
        if (html !== null) run('insertHTML', html);
      });
    } else if (files.length > 0) {
      // An image handed over as a file goes in as a data: URL. (WebKitGTK hands a screenshot over
      // as nothing and puts it in as a blob: URL itself; the input handler keeps that one.)
      event.preventDefault();
      selection.keep();
      images.files(files);
    }
  });
}

function listenToDrops(body, { selection, run, images, attach }) {
  const dropPoint = (event) => document.caretRangeFromPoint?.(event.clientX, event.clientY);
  // Image files dropped from the file manager land where they are dropped; other files become
  // attachments of the note.
  body.addEventListener('dragover', (event) => {
    if (event.dataTransfer?.types?.includes('Files')) event.preventDefault();
  });
  body.addEventListener('drop', (event) => {
    const files = imageFilesOf(event.dataTransfer);
    const paths = files.length > 0 ? [] : droppedFilePaths(event.dataTransfer?.getData('text/uri-list'), event.dataTransfer?.getData('text/html'));
    if (files.length === 0 && paths.length === 0) return;
    event.preventDefault();
    const imagePaths = paths.filter((path) => IMAGE_NAME.test(path));
    attach(paths.filter((path) => !IMAGE_NAME.test(path)));
    if (files.length === 0 && imagePaths.length === 0) return;
    const at = dropPoint(event);
    if (at && body.contains(at.startContainer)) selection.set(at);
    if (files.length > 0) images.files(files);
    else images.paths(imagePaths);
  });
  // HTML dropped from elsewhere is pasted HTML too; a drag inside the editor stays the browser's.
  let draggingInside = false;
  body.addEventListener('dragstart', () => { draggingInside = true; });
  body.addEventListener('dragend', () => { draggingInside = false; });
  body.addEventListener('drop', (event) => {
    const html = event.dataTransfer?.getData('text/html');
    if (draggingInside || !html || event.defaultPrevented) return;
    event.preventDefault();
    const at = dropPoint(event);
    if (at) selection.set(at);
    run('insertHTML', sanitizedHtml(html));
  });
}
