// The trash: deleted notes with their attachments and recordings, until it is emptied.
import { el } from '../common/dom.js';
import { readInto, viewSection } from '../common/view-section.js';
import { errorText } from '../common/error-text.js';
import { t } from '../i18n/i18n.js';
import { server } from '../server/api.js';
import { noteTitle } from '../store/model.js';

// view: { content, restore(id) } (see app/layout.js).
export async function mountTrashView(view) {
  const message = el('p', { class: 'hint', 'data-role': 'trash-message', text: t('trash.hint') });
  const section = viewSection(view.content, { class: 'trash', 'data-role': 'trash' }, t('view.trash'), [message]);
  const notes = await readInto(section, () => server.listTrash());
  if (!notes) return;
  if (notes.length === 0) {
    section.append(el('p', { class: 'hint', 'data-role': 'trash-none', text: t('trash.none') }));
    return;
  }
  const confirm = emptyConfirmation(notes.length, view, message);
  section.append(
    el('ul', { class: 'trash-list' }, notes.map((note) => el('li', { 'data-trashed': note.id }, [
      el('span', { class: 'note-item-title', text: noteTitle(note) }),
      el('span', { class: 'note-item-meta', text: t('trash.deletedAt', { time: new Date(note.trashed_at).toLocaleString() }) }),
      el('button', { type: 'button', 'data-action': 'restore', text: t('trash.restore'), onclick: () => view.restore(note.id) }),
    ]))),
    el('button', { type: 'button', 'data-action': 'empty-trash', text: t('trash.emptyAction'), onclick: () => { confirm.hidden = false; } }),
    confirm);
}

// Emptying deletes for good, so it is asked first; afterwards the view says how many went.
function emptyConfirmation(count, view, message) {
  const confirm = el('div', { class: 'confirm', 'data-role': 'trash-confirm', hidden: true });
  const emptyAll = async () => {
    confirm.hidden = true;
    try {
      const { deleted } = await server.emptyTrash();
      await mountTrashView(view);
      view.content.querySelector('[data-role=trash-message]').textContent = t('trash.emptied', { count: deleted });
    } catch (error) {
      message.className = 'error';
      message.textContent = errorText(error);
    }
  };
  confirm.replaceChildren(el('p', { text: t('trash.confirm', { count }) }),
    el('button', { type: 'button', 'data-choice': 'empty', text: t('trash.confirmYes'), onclick: emptyAll }),
    el('button', { type: 'button', 'data-choice': 'cancel', text: t('trash.cancel'), onclick: () => { confirm.hidden = true; } }));
  return confirm;
}
