// Window "main": the whole layout, the live recording's strip, the close that waits for the
// pop-outs, the LAN route, and the language switch that words the layout anew.
import { t } from '../i18n/i18n.js';
import { lastPlace } from '../notes/last-place.js';
import { mountLiveStrip } from '../recorder/live-strip.js';
import { rememberLaunchServer } from '../server/lan.js';
import { startLanRoute } from '../server/lan-route.js';
import { onServerWords } from '../server/status.js';
import { inShell } from '../shell/bridge.js';
import { handleMainClose } from '../windows/main-close.js';
import { applyLanguage } from './language.js';
import { mountLayout } from './layout.js';
import { sendMenuLanguage } from './menu.js';

// noteId: the note the address names; else the one open when the application was left.
export function mountMainWindow(root, noteId) {
  let layout = mountLayout(root, { initialNoteId: noteId ?? lastPlace().note(), relabel });
  function relabel(lang) {
    layout.unmount();
    applyLanguage(lang);
    sendMenuLanguage(t);
    layout = mountLayout(root, { initialNoteId: null, relabel });
    layout.openSettings('general');
  }
  sendMenuLanguage(t);
  if (!inShell()) return;
  mountLiveStrip(document.body);
  handleMainClose();
  startLanRoute();
  // The LAN route looks for the server this page is bound to: its id, once it answers.
  onServerWords(() => rememberLaunchServer());
}
