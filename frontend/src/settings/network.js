// The network tab: whether requests go the LAN route, and which route was found.
import { el } from '../common/dom.js';
import { t } from '../i18n/i18n.js';
import { lanState, onLanRoute, preferLan, resolveLanNow, setPreferLan } from '../server/lan-route.js';

// Answers a function that stops following the route.
export function showNetwork(body) {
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
