// The main layout: a rail of views (notes, tasks, attachments, calendar, mail, trash, settings),
// the notes view's side bar, and the main column that shows the chosen view; a focus mode leaves
// only the editor. The shown note's title is the window's title.
import { el } from '../common/dom.js';
import { t } from '../i18n/i18n.js';
import { mountAttachmentsView } from '../attachments/view.js';
import { NotesView } from '../notes/view.js';
import { onServerWords } from '../server/status.js';
import { mountSettings } from '../settings/settings.js';
import { setFullscreen } from '../shell/windows.js';
import { mountTasksView } from '../tasks/view.js';
import { mountTrashView } from '../trash/view.js';
import { layoutBanner } from './banner.js';
import { listenToMenu } from './menu.js';
import { markRail, viewRail } from './rail.js';
import { windowTitle } from './title.js';

const OTHER_VIEWS = { tasks: mountTasksView, attachments: mountAttachmentsView, trash: mountTrashView };

// hooks: { relabel(lang) } switches the page's language.
export function mountLayout(root, { initialNoteId = null, relabel }) {
  let shown = 'notes';
  let focus = false;
  const content = el('main', { class: 'content', 'data-role': 'content' });
  const banner = layoutBanner();
  const layout = {
    content, banner, title: windowTitle(),
    current: () => shown,
    enter(view) {
      shown = view;
      root.dataset.view = view;
      markRail(rail, view);
      notes.sidebar.element.hidden = view !== 'notes';
    },
    showView, toggleFocus,
  };
  const notes = new NotesView(layout, initialNoteId);
  // What the other views may ask of the notes view.
  const views = {
    content, banner,
    openNote: (id) => notes.openNote(id),
    restore: (id) => notes.restore(id),
  };
  const rail = viewRail({ showView, openSettings });
  root.replaceChildren(rail, notes.sidebar.element, el('div', { class: 'main-column' }, [banner.element, content]));
  root.className = 'layout';

  function toggleFocus() {
    focus = !focus;
    root.classList.toggle('focus', focus);
    setFullscreen('main', focus);
  }
  // Escape leaves focus mode, unless something in the page took the key for itself.
  const onKey = (event) => {
    if (focus && event.key === 'Escape' && !event.defaultPrevented && !event.isComposing) toggleFocus();
  };
  document.addEventListener('keydown', onKey);

  async function showView(view) {
    if (view === 'notes') return notes.show();
    leaveNotes(view);
    if (OTHER_VIEWS[view]) return OTHER_VIEWS[view](views);
    content.replaceChildren(el('section', { class: 'placeholder', 'data-placeholder': view }, [
      el('h2', { text: t(`view.${view}`) }), el('p', { class: 'hint', text: t(`placeholder.${view}`) }),
    ]));
  }

  function openSettings(tab) {
    leaveNotes('settings');
    mountSettings(content, tab, { relabel });
  }

  function leaveNotes(view) {
    notes.closeEditor();
    layout.enter(view);
    layout.title.show(null, null);
  }

  layout.enter('notes');
  const stops = [
    notes.followOtherWindows(),
    // The notes are read now, and again whenever the shell says something about its server.
    onServerWords(() => notes.refresh()),
    listenToMenu({
      newNote: () => notes.newNote(), newTodo: () => notes.newTodo(), searchNotes: () => notes.searchNotes(),
      toggleFocus, showView, openSettings,
    }),
    () => document.removeEventListener('keydown', onKey),
  ];
  return {
    unmount() {
      notes.unmount();
      stops.forEach((stop) => stop());
    },
    openSettings,
  };
}
