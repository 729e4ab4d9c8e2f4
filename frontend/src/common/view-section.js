// A view of the main column: its section under a heading, and what it shows, read from the
// server or said to be unreadable.
import { t } from '../i18n/i18n.js';
import { el } from './dom.js';
import { errorText } from './error-text.js';

// The section, shown in `content` in place of what was there.
export function viewSection(content, attributes, heading, children = []) {
  const section = el('section', attributes, [el('h2', { text: heading }), ...children]);
  content.replaceChildren(section);
  return section;
}

// What load() answers; null once the section says why it could not be read.
export async function readInto(section, load) {
  try {
    return await load();
  } catch (error) {
    section.append(el('p', { class: 'error', text: t('notes.loadFailed', { error: errorText(error) }) }));
    return null;
  }
}
