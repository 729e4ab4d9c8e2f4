// The rail of views at the window's left edge, settings last.
import { el } from '../common/dom.js';
import { t } from '../i18n/i18n.js';

export const VIEWS = ['notes', 'tasks', 'attachments', 'calendar', 'mail', 'trash'];

export function viewRail({ showView, openSettings }) {
  return el('nav', { class: 'rail', 'data-role': 'rail' }, [
    ...VIEWS.map((view) => el('button', {
      type: 'button', 'data-view': view, text: t(`view.${view}`), onclick: () => showView(view),
    })),
    el('span', { class: 'rail-gap' }),
    el('button', { type: 'button', 'data-view': 'settings', text: t('view.settings'), onclick: () => openSettings('general') }),
  ]);
}

// Marks the shown view's button.
export function markRail(rail, view) {
  for (const button of rail.querySelectorAll('[data-view]')) button.classList.toggle('selected', button.dataset.view === view);
}
