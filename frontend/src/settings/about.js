// The about tab: the application's name, version and what it is.
import { el } from '../common/dom.js';
import { t } from '../i18n/i18n.js';
import { invoke } from '../shell/bridge.js';
import { COMMANDS } from '../shell/commands.js';

export function showAbout(body) {
  const version = el('span', { 'data-role': 'version', text: '…' });
  invoke(COMMANDS.appVersion).then((v) => { version.textContent = String(v); }, () => { version.textContent = t('about.unknownVersion'); });
  body.replaceChildren(el('div', { class: 'about' }, [
    el('h3', { text: 'Quorix' }),
    el('p', {}, [el('span', { text: `${t('about.version')} ` }), version]),
    el('p', { text: t('about.text') }),
  ]));
}
