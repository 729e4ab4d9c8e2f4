// The general tab: the page's language, kept for the next start.
import { el } from '../common/dom.js';
import { LANGUAGES, language, t } from '../i18n/i18n.js';

// The boot script reads the same key when it chooses the language of the next start.
export const LANGUAGE_KEY = 'quorix_lang';

// hooks: { relabel(lang) } switches the page's language.
export function showGeneral(body, hooks) {
  const select = el('select', { 'data-role': 'language' }, LANGUAGES.map((lang) => el('option', {
    value: lang, selected: lang === language(), text: t(`language.${lang}`),
  })));
  select.addEventListener('change', () => {
    try {
      globalThis.localStorage?.setItem(LANGUAGE_KEY, select.value);
    } catch {
      // the choice holds for this session only
    }
    hooks.relabel(select.value);
  });
  body.replaceChildren(el('label', { class: 'field' }, [el('span', { text: t('settings.language') }), select]));
}
