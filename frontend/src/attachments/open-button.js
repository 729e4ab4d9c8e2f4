// The "Open" button beside an attachment, and the line that says why it did not open.
import { el } from '../common/dom.js';
import { errorText } from '../common/error-text.js';
import { t } from '../i18n/i18n.js';
import { openAttachmentFile } from '../shell/open-file.js';
import { attachmentLabel } from './label.js';

// item: an attachment as the server lists it ({ name, path, … }; path is null when its file
// is not where attachments are kept).
export function openButton(item) {
  const name = attachmentLabel(item);
  const failure = el('span', { class: 'error', 'data-role': 'open-error', hidden: true });
  const button = el('button', {
    type: 'button', class: 'link', 'data-action': 'open-attachment', text: t('attach.open'),
    title: t('attach.openTitle', { name }), disabled: typeof item.path !== 'string',
    onclick: async () => {
      failure.hidden = true;
      try {
        await openAttachmentFile(item.path);
      } catch (error) {
        failure.textContent = t('attach.openFailed', { name, error: errorText(error) });
        failure.hidden = false;
      }
    },
  });
  return el('span', { class: 'attachment-open' }, [button, failure]);
}
