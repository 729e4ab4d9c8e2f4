// The attachment view: every note's attachments with name, size and the note they belong to.
import { el } from '../common/dom.js';
import { readInto, viewSection } from '../common/view-section.js';
import { t } from '../i18n/i18n.js';
import { server } from '../server/api.js';
import { noteTitle } from '../store/model.js';
import { formatSize } from './size.js';

// view: { content, openNote(id) } (see app/layout.js).
export async function mountAttachmentsView(view) {
  const section = viewSection(view.content, { class: 'attachments-view', 'data-role': 'attachments-view' }, t('view.attachments'));
  const rows = await readInto(section, () => attachmentRows(view));
  if (!rows) return;
  const table = el('table', {}, [el('tr', {}, [el('th', { text: t('attach.name') }), el('th', { text: t('attach.size') }), el('th', { text: t('attach.note') })]), ...rows]);
  section.append(rows.length === 0 ? el('p', { class: 'hint', text: t('attach.empty') }) : table);
}

async function attachmentRows(view) {
  const rows = [];
  for (const note of await server.listNotes()) {
    for (const item of await server.listAttachments(note.id)) {
      rows.push(el('tr', { 'data-name': item.name }, [
        el('td', { text: item.name }), el('td', { text: formatSize(item.size) }),
        el('td', {}, [el('button', { type: 'button', class: 'link', text: noteTitle(note), onclick: () => view.openNote(note.id) })]),
      ]));
    }
  }
  return rows;
}
