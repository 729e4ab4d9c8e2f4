// The attachment view: every attachment of the notes with a name a person reads, its size and
// the note it belongs to; sounds play in place.
import { el } from '../common/dom.js';
import { readInto, viewSection } from '../common/view-section.js';
import { t } from '../i18n/i18n.js';
import { server } from '../server/api.js';
import { noteTitle } from '../store/model.js';
import { attachmentLabel, isPlayable } from './label.js';
import { audioPlayer } from './player.js';
import { formatSize } from './size.js';

// view: { content, openNote(id) } (see app/layout.js).
export async function mountAttachmentsView(view) {
  const section = viewSection(view.content, { class: 'attachments-view', 'data-role': 'attachments-view' }, t('view.attachments'));
  const items = await readInto(section, () => server.listAllAttachments());
  if (!items) return;
  const rows = items.map((item) => el('tr', { 'data-name': item.name, 'data-attachment': item.id }, [
    el('td', {}, [el('span', { class: 'attachment-name', text: attachmentLabel(item) }), isPlayable(item) ? audioPlayer(item) : null]),
    el('td', { text: formatSize(item.size) }),
    el('td', {}, [el('button', { type: 'button', class: 'link', text: noteTitle({ title: item.note_title }), onclick: () => view.openNote(item.note_id) })]),
  ]));
  const table = el('table', {}, [el('tr', {}, [el('th', { text: t('attach.name') }), el('th', { text: t('attach.size') }), el('th', { text: t('attach.note') })]), ...rows]);
  section.append(rows.length === 0 ? el('p', { class: 'hint', text: t('attach.empty') }) : table);
}
