// The note's fields as the editor shows them (title, notebook chosen from a list, rich text), read and replaced as a
// whole for the saver.
import { el } from '../common/dom.js';
import { sanitizedFragment } from '../common/sanitize.js';
import { t } from '../i18n/i18n.js';
import { notebookChoice, showNotebook } from './notebook-choice.js';
import { caretOffset, placeCaret } from './selection.js';

export function noteFields(note) {
  const title = el('input', { class: 'note-title', 'data-role': 'title', placeholder: t('note.title') });
  title.value = note.title;
  const notebook = notebookChoice(note.notebook, t('note.notebook'));
  const body = el('div', { class: 'note-body', 'data-role': 'body', contenteditable: 'true', spellcheck: 'false' });
  body.replaceChildren(sanitizedFragment(note.body));
  return { title, notebook, body };
}

const fieldsOf = (title, notebook, body) => ({ title, notebook: notebook.trim(), body });

// A stored body as this editor shows it: sanitised, as the page's serialiser writes it.
function renderBody(html) {
  const holder = document.createElement('div');
  holder.replaceChildren(sanitizedFragment(html));
  return holder.innerHTML;
}

// The saver's view of the fields (see store/saver.js); shown(note) follows every note shown.
export function fieldsView({ title, notebook, body }, shown) {
  return {
    read: () => fieldsOf(title.value, notebook.value, body.innerHTML),
    render: (stored) => fieldsOf(stored.title, stored.notebook, renderBody(stored.body)),
    show(stored) {
      const caret = caretOffset(body);
      if (title.value !== stored.title) title.value = stored.title;
      if (notebook.value !== stored.notebook) showNotebook(notebook, stored.notebook);
      if (body.innerHTML !== renderBody(stored.body)) {
        body.replaceChildren(sanitizedFragment(stored.body));
        if (caret !== null) placeCaret(body, caret);
      }
      shown(stored);
    },
  };
}
