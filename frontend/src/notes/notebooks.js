// The notebooks of the side bar: all notes first, then each notebook; the chosen one is marked.
import { el } from '../common/dom.js';
import { t } from '../i18n/i18n.js';
import { notebookName, notebooksOf } from '../store/model.js';

export const ALL_NOTEBOOKS = '\u0000all';

// onChoose(notebook) follows a click; render(notes, chosen) lists the notebooks of the notes.
export function notebookList(onChoose) {
  const element = el('ul', { class: 'notebooks', 'data-role': 'notebooks' });
  const item = (value, label, chosen) => el('li', { class: chosen === value ? 'selected' : '' }, [
    el('button', { type: 'button', 'data-notebook': value === ALL_NOTEBOOKS ? '*' : value, text: label, onclick: () => onChoose(value) }),
  ]);
  return {
    element,
    render(notes, chosen) {
      element.replaceChildren(item(ALL_NOTEBOOKS, t('notes.all'), chosen),
        ...notebooksOf(notes).map((name) => item(name, notebookName(name), chosen)));
    },
  };
}
