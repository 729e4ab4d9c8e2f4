// The native menu's captions in the page's language, and what the menu's ids do in the page.
import { invokeLogged } from '../shell/bridge.js';
import { COMMANDS } from '../shell/commands.js';

// The shell sends a menu choice to window "main" as this DOM event, the id in its detail.
export const MENU_EVENT = 'quorix:menu';

// The 30 caption fields, in the shell's order; each is the page's text "menu.{field}".
export const MENU_FIELDS = [
  'appAbout', 'appServices', 'appHide', 'appHideOthers', 'appShowAll', 'appQuit',
  'fileTitle', 'fileNewNote', 'fileNewTodo', 'fileCloseWindow',
  'editTitle', 'editUndo', 'editRedo', 'editCut', 'editCopy', 'editPaste', 'editSelectAll',
  'viewTitle', 'viewFocus', 'viewNote', 'viewMail', 'viewTask', 'viewAttach', 'viewCalendar', 'viewSettings',
  'windowTitle', 'windowMinimize', 'windowMaximize',
  'helpTitle', 'helpAbout',
];

// Captions the shell reads beside the fixed 30 when they are sent: search across notes, and the
// right-click menu's item that makes a link in a note's text.
export const EXTRA_MENU_FIELDS = ['editSearchNotes', 'editMakeLink'];

export function menuLabels(text) {
  return Object.fromEntries([...MENU_FIELDS, ...EXTRA_MENU_FIELDS].map((field) => [field, text(`menu.${field}`)]));
}

// Sent when a page starts (not in the meeting mini-window) and after every change of language.
export function sendMenuLanguage(text) {
  return invokeLogged(COMMANDS.setMenuLanguage, { labels: menuLabels(text) });
}

// Ids that become DOM events of their own for the features that listen to them.
export const FORWARDED_MENU_EVENTS = {
  export_pdf: 'quorix:open-pdf',
  open_ai: 'quorix:open-ai',
  open_ocr: 'quorix:open-ocr',
  open_scan: 'quorix:open-scan',
};

const VIEW_IDS = {
  goto_note: 'notes', goto_mail: 'mail', goto_task: 'tasks', goto_attach: 'attachments', goto_calendar: 'calendar',
};

// Carries out one menu id on the layout's actions; answers false for ids that do nothing.
export function handleMenuId(id, actions, target = globalThis) {
  if (id === 'new_note') actions.newNote();
  else if (id === 'new_todo') actions.newTodo();
  else if (id === 'toggle_focus') actions.toggleFocus();
  else if (id === 'search_notes') actions.searchNotes();
  else if (Object.hasOwn(VIEW_IDS, id)) actions.showView(VIEW_IDS[id]);
  else if (id === 'open_settings') actions.openSettings('general');
  else if (id === 'about') actions.openSettings('about');
  else if (Object.hasOwn(FORWARDED_MENU_EVENTS, id)) target.dispatchEvent(new CustomEvent(FORWARDED_MENU_EVENTS[id]));
  else return false;
  return true;
}

// Follows the menu's choices with the layout's actions; answers a function that stops.
export function listenToMenu(actions, target = globalThis) {
  const onMenu = (event) => handleMenuId(String(event.detail ?? ''), actions, target);
  target.addEventListener(MENU_EVENT, onMenu);
  return () => target.removeEventListener(MENU_EVENT, onMenu);
}
