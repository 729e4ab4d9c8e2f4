// The line above the main column: what went wrong with the server or a save, and the undo of a
// note just moved to the trash.
import { el } from '../common/dom.js';
import { t } from '../i18n/i18n.js';
import { noteTitle } from '../store/model.js';

export function layoutBanner() {
  const element = el('div', { class: 'banner', 'data-role': 'banner', hidden: true });
  return {
    element,
    // A text, or null to hide the banner.
    show(text) {
      element.hidden = text === null;
      element.textContent = text ?? '';
    },
    // A note just moved to the trash can come straight back.
    trashed(note, undo) {
      element.hidden = false;
      element.replaceChildren(el('span', { text: t('trash.moved', { title: noteTitle(note) }) }),
        el('button', { type: 'button', 'data-action': 'undo-trash', text: t('trash.undo'), onclick: undo }));
    },
  };
}
