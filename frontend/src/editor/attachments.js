// The note's attachments under its text: name and size of each, as text.
import { el } from '../common/dom.js';
import { errorText } from '../common/error-text.js';
import { t } from '../i18n/i18n.js';
import { server } from '../server/api.js';

export function attachmentList() {
  return el('ul', { class: 'attachments', 'data-role': 'attachments' });
}

export async function showAttachments(list, noteId) {
  try {
    const items = await server.listAttachments(noteId);
    list.replaceChildren(...(items.length === 0
      ? [el('li', { class: 'hint', text: t('note.noAttachments') })]
      : items.map((a) => el('li', { 'data-attachment': a.id, 'data-name': a.name, text: `${a.name} (${a.size} B)` }))));
  } catch (error) {
    list.replaceChildren(el('li', { class: 'error', text: errorText(error) }));
  }
}
