// The page's language (chosen by the boot script, kept on <html lang>) and its texts.
import { TEXTS } from './texts.js';

export const LANGUAGES = Object.keys(TEXTS);

// Fills "{name}" marks from values; a key without a text in the language falls back to en-US,
// then to the key itself, so a missing text shows up instead of an empty label.
export function translate(lang, key, values = {}) {
  const table = TEXTS[lang] ?? TEXTS['en-US'];
  const text = table[key] ?? TEXTS['en-US'][key] ?? key;
  return text.replace(/\{(\w+)\}/g, (whole, name) => (name in values ? String(values[name]) : whole));
}

let current = 'en-US';

export function setLanguage(lang) {
  current = TEXTS[lang] ? lang : 'en-US';
}

export function language() {
  return current;
}

export function t(key, values) {
  return translate(current, key, values);
}
