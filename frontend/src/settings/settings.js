// Settings: language, storage, the LAN route and the about tab.
import { el } from '../common/dom.js';
import { t } from '../i18n/i18n.js';
import { showAbout } from './about.js';
import { showGeneral } from './general.js';
import { showNetwork } from './network.js';
import { mountStorageSettings } from './storage.js';

export const TABS = ['general', 'storage', 'network', 'about'];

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
