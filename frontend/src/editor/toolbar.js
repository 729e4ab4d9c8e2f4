// The editor's toolbar: blocks, bold and italic, lists, a checklist, a link and an image.
import { el, escapeHtml } from '../common/dom.js';
import { isLinkAddress, sanitizedHtml } from '../common/sanitize.js';
import { t } from '../i18n/i18n.js';
import { TODO_BODY } from '../store/todo.js';

const BLOCKS = [['h1', 'H1'], ['h2', 'H2'], ['p', '¶']];

// selection: the kept selection; run(name, value) carries out an editing command there;
// images.files(files) puts image files in. Answers the toolbar's element and askLink(), which
// opens the link field for the kept selection (as the link button does).
export function editorToolbar({ selection, run, images }) {
  const link = linkField(selection, run);
  const imageInput = el('input', { type: 'file', accept: 'image/*', hidden: true });
  imageInput.addEventListener('change', () => {
    const files = [...(imageInput.files ?? [])];
    imageInput.value = '';
    images.files(files);
  });
  // The button keeps the selection that its click would take away.
  const tool = (label, action, name, title) => el('button', {
    type: 'button', class: 'tool', 'data-tool': name, title, text: label,
    onmousedown: (event) => { selection.keep(); event.preventDefault(); },
    onclick: action,
  });
  const element = el('div', { class: 'toolbar', 'data-role': 'toolbar' }, [
    ...BLOCKS.map(([tag, label]) => tool(label, () => run('formatBlock', `<${tag}>`), tag, t(`editor.${tag}`))),
    tool('B', () => run('bold'), 'bold', t('editor.bold')),
    tool('I', () => run('italic'), 'italic', t('editor.italic')),
    tool('•', () => run('insertUnorderedList'), 'ul', t('editor.bullets')),
    tool('1.', () => run('insertOrderedList'), 'ol', t('editor.numbers')),
    tool('☑', () => run('insertHTML', TODO_BODY), 'todo', t('editor.checklist')),
    tool(t('editor.linkShort'), link.ask, 'link', t('editor.link')),
    tool(t('editor.imageShort'), () => imageInput.click(), 'image', t('editor.image')),
    link.input, imageInput,
  ]);
  return { element, askLink: link.ask };
}

// The address of a link: Enter makes the selected text a link, or puts the address in as one.
// Only a web or mail address is taken (the sanitiser's rule for links); anything else (a
// javascript: address) leaves the field open and says so.
function linkField(selection, run) {
  const input = el('input', { class: 'link-input', 'data-role': 'link-input', placeholder: 'https://', hidden: true });
  const refuse = (refused) => {
    if (refused) input.setAttribute('aria-invalid', 'true');
    else input.removeAttribute('aria-invalid');
    input.title = refused ? t('editor.linkRefused') : '';
  };
  const ask = () => {
    input.hidden = false;
    input.value = '';
    refuse(false);
    input.focus();
  };
  input.addEventListener('input', () => refuse(false));
  input.addEventListener('keydown', (event) => {
    if (event.key === 'Escape') {
      event.preventDefault();
      input.hidden = true;
      selection.restore();
    } else if (event.key === 'Enter') {
      event.preventDefault();
      const href = input.value.trim();
      if (href && !isLinkAddress(href)) return refuse(true);
      input.hidden = true;
      if (!href) return;
      if (selection.hasText()) run('createLink', href);
      else run('insertHTML', sanitizedHtml(`<a href="${escapeHtml(href)}">${escapeHtml(href)}</a>`));
    }
  });
  return { input, ask };
}
