// The notebooks of the side bar: all notes first, then each notebook with the number of its
// notes; the chosen one is marked. Below them: make a notebook, and rename or delete the chosen
// one (the default and the meetings notebook keep their names and the default stays).
import { el } from '../common/dom.js';
import { errorText } from '../common/error-text.js';
import { t } from '../i18n/i18n.js';
import { DEFAULT_NOTEBOOK, MEETING_NOTEBOOK, notebookName } from '../store/model.js';
import { checkNotebookName, MAX_NOTEBOOK_NAME } from './notebook-name.js';

export const ALL_NOTEBOOKS = '\u0000all';

const ownNotebook = (name) => name !== ALL_NOTEBOOKS && name !== DEFAULT_NOTEBOOK && name !== MEETING_NOTEBOOK;

// actions: { choose(name), create(name), rename(from, to), remove(name) }; the last three answer
// promises that reject with what went wrong. render(entries, chosen) lists [{ name, count }].
export function notebookList(actions) {
  const list = el('ul', { class: 'notebooks', 'data-role': 'notebooks' });
  const tools = el('div', { class: 'notebook-tools', 'data-role': 'notebook-tools' });
  const panel = el('div', { class: 'notebook-panel', 'data-role': 'notebook-panel', hidden: true });
  const element = el('div', {}, [list, tools, panel]);
  let entries = [];
  let chosen = ALL_NOTEBOOKS;

  const item = (value, label, count) => el('li', { class: chosen === value ? 'selected' : '' }, [
    el('button', { type: 'button', 'data-notebook': value === ALL_NOTEBOOKS ? '*' : value, onclick: () => actions.choose(value) }, [
      el('span', { class: 'notebook-name', text: label }),
      count === null ? null : el('span', { class: 'notebook-count', text: String(count) }),
    ]),
  ]);

  const close = () => {
    panel.hidden = true;
    panel.replaceChildren();
  };

  // A name form: `done(name)` stores it; what the server refuses stays in the form.
  function nameForm(action, initial, current, done) {
    const input = el('input', { type: 'text', 'data-role': 'notebook-name', placeholder: t('notebook.name'), maxlength: String(MAX_NOTEBOOK_NAME * 2) });
    input.value = initial;
    const error = el('p', { class: 'error', 'data-role': 'notebook-error' });
    const submit = async (event) => {
      event.preventDefault();
      const checked = checkNotebookName(input.value, entries, current);
      if (checked.error) {
        error.textContent = checked.error;
        return;
      }
      try {
        await done(checked.name);
        close();
      } catch (failure) {
        error.textContent = t('notebook.failed', { error: errorText(failure) });
      }
    };
    const form = el('form', { class: 'confirm', 'data-form': action, onsubmit: submit }, [
      input,
      el('button', { type: 'submit', 'data-choice': 'save', text: action === 'create' ? t('notebook.create') : t('notebook.save') }),
      el('button', { type: 'button', 'data-choice': 'cancel', text: t('notebook.cancel'), onclick: close }),
      error,
    ]);
    input.addEventListener('keydown', (event) => { if (event.key === 'Escape') close(); });
    panel.replaceChildren(form);
    panel.hidden = false;
    input.focus();
    input.select();
  }

  function confirmDelete(name) {
    const count = entries.find((entry) => entry.name === name)?.count ?? 0;
    const error = el('p', { class: 'error', 'data-role': 'notebook-error' });
    const remove = async () => {
      try {
        await actions.remove(name);
        close();
      } catch (failure) {
        error.textContent = t('notebook.failed', { error: errorText(failure) });
      }
    };
    panel.replaceChildren(el('div', { class: 'confirm', 'data-role': 'notebook-confirm' }, [
      el('p', { text: t('notebook.confirmDelete', { name, count }) }),
      el('button', { type: 'button', 'data-choice': 'delete', text: t('notebook.deleteYes'), onclick: remove }),
      el('button', { type: 'button', 'data-choice': 'cancel', text: t('notebook.cancel'), onclick: close }),
      error,
    ]));
    panel.hidden = false;
  }

  return {
    element,
    render(nextEntries, nextChosen) {
      entries = nextEntries;
      chosen = nextChosen;
      list.replaceChildren(item(ALL_NOTEBOOKS, t('notes.all'), null),
        ...entries.map((entry) => item(entry.name, notebookName(entry.name), entry.count)));
      const name = chosen;
      tools.replaceChildren(
        el('button', { type: 'button', 'data-action': 'new-notebook', text: t('notebook.new'), onclick: () => nameForm('create', '', null, actions.create) }),
        ...(ownNotebook(name) ? [
          el('button', { type: 'button', 'data-action': 'rename-notebook', text: t('notebook.rename'), onclick: () => nameForm('rename', name, name, (to) => actions.rename(name, to)) }),
          el('button', { type: 'button', 'data-action': 'delete-notebook', text: t('notebook.delete'), onclick: () => confirmDelete(name) }),
        ] : []),
      );
    },
  };
}
