// Images put into the note: image files (the image button, a paste, a drop) as data: URLs, and
// the names of those left out because they are too large or could not be read.
import { sanitizedHtml } from '../common/sanitize.js';
import { t } from '../i18n/i18n.js';
import { fileImagesHtml, imagesHtml, MAX_IMAGE_BYTES } from './paste.js';

// run(name, value) carries out an editing command; showNotice(text, action) tells the user.
export function imageInserter(run, showNotice) {
  const tellLeftOut = (names) => {
    if (names.length > 0) showNotice(t('note.imageTooLarge', { names: names.join(', '), mb: MAX_IMAGE_BYTES / 1024 / 1024 }), null);
  };
  return {
    tellLeftOut,
    async files(files) {
      const { html, tooLarge } = await imagesHtml(files);
      if (html) run('insertHTML', sanitizedHtml(html));
      tellLeftOut(tooLarge);
    },
    // Image files that a file manager's drop names by path, read through the shell.
    async paths(paths) {
      const { html, left } = await fileImagesHtml(paths);
      if (html) run('insertHTML', sanitizedHtml(html));
      tellLeftOut(left);
    },
  };
}
