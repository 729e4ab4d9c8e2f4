// What the editor says about its note: the save state beside the toolbar, and a notice above the
// text when something happened beside this window's typing (a conflict copy, the trash, images
// left out).
import { el } from '../common/dom.js';
import { errorText } from '../common/error-text.js';
import { t } from '../i18n/i18n.js';

const PLAIN_STATES = { editing: 'note.editing', saving: 'note.saving', updated: 'note.updatedElsewhere' };

// saved(note) follows every stored note; openCopy(id), when given, opens a conflict copy.
export function editorStatus({ saved, openCopy }) {
  const state = el('span', { class: 'note-state', 'data-role': 'save-state' });
  const notice = el('div', { class: 'banner', 'data-role': 'note-notice', hidden: true });

  // action: [caption, onclick] of the notice's button, or null.
  function showNotice(text, action) {
    notice.hidden = false;
    notice.replaceChildren(el('span', { text }),
      ...(action ? [el('button', { type: 'button', 'data-action': 'open-copy', text: action[0], onclick: action[1] })] : []));
  }

  // The saver's reports (see store/saver.js).
  function report(kind, detail = {}) {
    state.dataset.state = kind;
    if (kind === 'saved') {
      state.textContent = t('note.saved');
      saved(detail.note);
    } else if (kind === 'retrying') {
      state.textContent = t('note.saveRetrying', { error: errorText(detail.error), seconds: Math.round(detail.delayMs / 1000) });
    } else if (kind === 'failed') {
      state.textContent = t('note.saveRefused', { error: errorText(detail.error) });
    } else if (kind === 'conflict') {
      showNotice(t('note.conflict', { title: detail.copy.title }), openCopy ? [t('note.openCopy'), () => openCopy(detail.copy.id)] : null);
      state.textContent = t('note.saved');
    } else if (kind === 'trashed') {
      showNotice(t('note.inTrash'), null);
    } else {
      state.textContent = t(PLAIN_STATES[kind]);
    }
  }

  return {
    state, notice, report, showNotice,
    say(text) {
      state.textContent = text;
    },
  };
}
