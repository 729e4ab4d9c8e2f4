// The application: language from the boot script, then the route. The meeting mini-window shows
// only the recorder panel, a note pop-out only its note, window "main" the whole layout.
import { setLanguage, t } from '../i18n/i18n.js';
import { mountLiveStrip } from '../recorder/live-strip.js';
import { mountRecorderPanel } from '../recorder/panel.js';
import { rememberBoundId } from './lan.js';
import { startLanRoute } from './lan-route.js';
import { mountLayout } from './layout.js';
import { openLink } from './links.js';
import { fetchLocal, forgetServerAccess, serverAccess } from './local-server.js';
import { sendMenuLanguage } from './menu.js';
import { noteSaved, saveAttachment } from './notes-model.js';
import { handleMainClose } from './popout.js';
import { mountPopout } from './popout-view.js';
import { parseRoute } from './route.js';
import { answerSaveRequests } from './save-all.js';
import { inShell } from './shell.js';

function applyLanguage(lang) {
  setLanguage(lang);
  document.documentElement.lang = lang;
  document.title = t('app.title');
}

applyLanguage(document.documentElement.lang);
const root = document.getElementById('root');
const route = parseRoute(location.hash, location.search);

// Links in the page leave it only through the desktop's handler, and only for the web and mail.
document.addEventListener('click', (event) => {
  const link = event.target.closest?.('a[href]');
  if (!link || link.closest('[contenteditable="true"]')) return;
  event.preventDefault();
  openLink(link.href);
});

// Before the application quits or restarts, every window stores what it holds.
if (inShell()) answerSaveRequests();

if (route.view === 'meeting') {
  root.replaceChildren();
  root.className = 'mini';
  mountRecorderPanel(root, route.noteId, { saveAttachment, noteSaved, popout: route.popout });
} else if (route.view === 'popout') {
  sendMenuLanguage(t);
  mountPopout(root, route.noteId);
  if (inShell()) mountLiveStrip(document.body);
} else {
  let layout = mountLayout(root, { initialNoteId: route.noteId, relabel });
  function relabel(lang) {
    layout.unmount();
    applyLanguage(lang);
    sendMenuLanguage(t);
    layout = mountLayout(root, { initialNoteId: null, relabel });
    layout.openSettings('general');
  }
  sendMenuLanguage(t);
  if (inShell()) {
    mountLiveStrip(document.body);
    handleMainClose();
    startLanRoute();
    // The shell announces a server it started again; its address and secret are asked anew.
    globalThis.addEventListener('quorix:api-base-changed', forgetServerAccess);
    const bind = () => serverAccess().then(
      (access) => rememberBoundId(access.base, globalThis.localStorage, (url) => fetchLocal(access, url)),
      () => setTimeout(bind, 1000));
    bind();
  }
}
