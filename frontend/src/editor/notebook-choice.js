// The note's notebook, chosen from the notebooks there are (a typo cannot make a new one). The
// note's own notebook is always among the choices, so showing a note never moves it.
import { el } from '../common/dom.js';
import { notebookName, notebookEntries } from '../store/model.js';

export function notebookChoice(current, title) {
  const select = el('select', { class: 'note-notebook', 'data-role': 'notebook', title });
  fillNotebookChoice(select, [], current);
  return select;
}

// Lists `stored` notebooks ([{ name }]) and `current`, and chooses `current`.
export function fillNotebookChoice(select, stored, current) {
  const names = notebookEntries(stored, [{ notebook: current }]).map((entry) => entry.name);
  select.replaceChildren(...names.map((name) => el('option', { value: name, text: notebookName(name) })));
  select.value = current;
}

// Chooses `name`, adding it when the list does not have it yet (a note moved by another window).
export function showNotebook(select, name) {
  if (![...select.options].some((option) => option.value === name)) select.append(el('option', { value: name, text: notebookName(name) }));
  select.value = name;
}
