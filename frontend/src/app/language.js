// The page's language on the document: the texts' language, <html lang> and the window's title.
import { setLanguage, t } from '../i18n/i18n.js';

export function applyLanguage(lang) {
  setLanguage(lang);
  document.documentElement.lang = lang;
  document.title = t('app.title');
}
