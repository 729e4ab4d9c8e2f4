// The right-click menu's item that makes a link in a note's text. The shell shows it where rich
// text is edited and sends its id to the clicked window's page as the framework's menu event,
// through the bridge only: markup in a note cannot send it, and a script that could already
// opens the same field as the toolbar's link button.
import { listen } from '../shell/bridge.js';

export const SHELL_MENU_EVENT = 'quorix://menu-event';
export const MAKE_LINK_ID = 'make_link';

// Opens the link field for the body's selection when the item is chosen; answers a function that
// stops listening. `listenTo` is the way to the shell's events (a test's fake).
export function followLinkItem({ selection, askLink }, listenTo = listen) {
  return listenTo(SHELL_MENU_EVENT, (event) => {
    if (event?.payload !== MAKE_LINK_ID) return;
    selection.keep();
    askLink();
  });
}
