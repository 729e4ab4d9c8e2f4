// Settings: language, storage, the LAN route and the about tab.
import { LANGUAGES, language, t } from '../i18n/i18n.js';
import { el } from './dom.js';
import { lanState, onLanRoute, preferLan, resolveLanNow, setPreferLan } from './lan-route.js';
import { invoke } from './shell.js';
import { mountStorageSettings } from './storage-settings.js';

export const TABS = ['general', 'storage', 'network', 'about'];
export const LANGUAGE_KEY = 'quorix_lang';

let unmountTab = () => {};

// hooks: { relabel(lang) } switches the page's language.
export function mountSettings(container, tab, hooks) {
  const body = el('div', { class: 'settings-body' });
  const tabs = el('div', { class: 'tabs', role: 'tablist' }, TABS.map((name) => el('button', {
    type: 'button', 'data-tab': name, text: t(`settings.${name}`), onclick: () => show(name),
  })));
  container.replaceChildren(el('section', { class: 'settings', 'data-role': 'settings' }, [
    el('h2', { text: t('view.settings') }), tabs, body,
  ]));

  function show(name) {
    unmountTab();
    unmountTab = () => {};
    for (const button of tabs.children) button.classList.toggle('selected', button.dataset.tab === name);
    container.querySelector('.settings').dataset.tab = name;
    if (name === 'general') showGeneral(body, hooks);
    else if (name === 'storage') unmountTab = mountStorageSettings(body);
    else if (name === 'network') unmountTab = showNetwork(body);
    else showAbout(body);
  }
  show(TABS.includes(tab) ? tab : 'general');
}

function showGeneral(body, hooks) {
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

function showNetwork(body) {
  const toggle = el('input', { type: 'checkbox', 'data-role': 'lan-prefer', checked: preferLan() });
  toggle.addEventListener('change', () => setPreferLan(toggle.checked));
  const route = el('p', { 'data-role': 'lan-route' });
  const render = (state) => {
    route.textContent = state.checkedAt === null ? t('lan.unknown')
      : state.route ? t('lan.found', { route: state.route }) : t('lan.none');
  };
  render(lanState());
  body.replaceChildren(
    el('label', { class: 'field' }, [toggle, el('span', { text: t('lan.prefer') })]),
    route,
    el('button', { type: 'button', 'data-action': 'lan-check', text: t('lan.check'), onclick: () => { route.textContent = t('lan.checking'); resolveLanNow(); } }));
  return onLanRoute(render);
}

function showAbout(body) {
  const version = el('span', { 'data-role': 'version', text: '…' });
  invoke('plugin:app|version').then((v) => { version.textContent = String(v); }, () => { version.textContent = t('about.unknownVersion'); });
  body.replaceChildren(el('div', { class: 'about' }, [
    el('h3', { text: 'Quorix' }),
    el('p', {}, [el('span', { text: `${t('about.version')} ` }), version]),
    el('p', { text: t('about.text') }),
  ]));
}
