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

  // The state is told again at every key: the text is rewritten only when it changes, so typing
  // does not lay out the bar above the text each time.
  const sayState = (text) => {
    if (state.textContent !== text) state.textContent = text;
  };

  // The saver's reports (see store/saver.js).
  function report(kind, detail = {}) {
    if (state.dataset.state !== kind) state.dataset.state = kind;
    if (kind === 'saved') {
      sayState(t('note.saved'));
      saved(detail.note);
    } else if (kind === 'retrying') {
      sayState(t('note.saveRetrying', { error: errorText(detail.error), seconds: Math.round(detail.delayMs / 1000) }));
    } else if (kind === 'failed') {
      sayState(t('note.saveRefused', { error: errorText(detail.error) }));
    } else if (kind === 'conflict') {
      showNotice(t('note.conflict', { title: detail.copy.title }), openCopy ? [t('note.openCopy'), () => openCopy(detail.copy.id)] : null);
      sayState(t('note.saved'));
    } else if (kind === 'trashed') {
      showNotice(t('note.inTrash'), null);
    } else {
      sayState(t(PLAIN_STATES[kind]));
    }
  }

  return {
    state, notice, report, showNotice,
    say(text) {
      state.textContent = text;
    },
  };
}
