// The search field of the notes view: asks the server as the user types (after a short pause),
// and shows only the answer to what the field holds now, never a late answer to older text.
import { debounced } from '../common/debounce.js';
import { el } from '../common/dom.js';
import { t } from '../i18n/i18n.js';

export const SEARCH_DELAY_MS = 150;
// The server cuts longer input too; the field never sends more.
export const MAX_SEARCH_CHARS = 200;

// ask(text) answers the results; show(results | null, error | null) shows them, null results
// meaning "back to the list".
export function searchField({ ask, show }) {
  const input = el('input', {
    type: 'search', class: 'note-search', 'data-role': 'note-search', placeholder: t('notes.search'),
    'aria-label': t('notes.search'), maxlength: MAX_SEARCH_CHARS,
  });
  let asked = 0;
  const query = () => input.value.trim();
  const run = async () => {
    const text = query();
    const mine = ++asked;
    if (!text) {
      show(null, null);
      return;
    }
    try {
      const results = await ask(text);
      if (mine === asked) show(results, null);
    } catch (error) {
      if (mine === asked) show([], error);
    }
  };
  const later = debounced(run, SEARCH_DELAY_MS);
  input.addEventListener('input', () => (query() ? later() : run()));
  input.addEventListener('keydown', (event) => {
    if (event.key === 'Escape' && input.value) {
      event.preventDefault();
      input.value = '';
      run();
    } else if (event.key === 'Enter') {
      later.flush();
    }
  });
  return {
    element: input,
    active: () => query() !== '',
    focus() {
      input.focus();
      input.select();
    },
    // Asks again for what the field holds (after notes changed).
    again: () => (query() ? run() : undefined),
  };
}
