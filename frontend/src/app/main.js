// The application: language from the boot script, then the page of this window by its route.
// The meeting mini-window shows only the recorder panel, a note pop-out only its note, window
// "main" the whole layout.
import { forgetServerAccess } from '../server/access.js';
import { watchServer } from '../server/status.js';
import { inShell } from '../shell/bridge.js';
import { openLink } from '../shell/links.js';
import { answerSaveRequests } from '../shell/save-all.js';
import { applyLanguage } from './language.js';
import { mountMainWindow } from './main-window.js';
import { mountMeetingWindow } from './meeting-window.js';
import { mountPopoutWindow } from './popout-window.js';
import { parseRoute } from './route.js';

applyLanguage(document.documentElement.lang);
const root = document.getElementById('root');
const route = parseRoute(location.hash, location.search);

// A server the shell started again has another address and secret: they are asked anew. Heard
// before any view hears of it, so none of them asks with the old ones.
watchServer(forgetServerAccess);

// Links in the page leave it only through the desktop's handler, and only for the web and mail.
document.addEventListener('click', (event) => {
  const link = event.target.closest?.('a[href]');
  if (!link || link.closest('[contenteditable="true"]')) return;
  event.preventDefault();
  openLink(link.href);
});

// Before the application quits or restarts, every window stores what it holds.
if (inShell()) answerSaveRequests();

if (route.view === 'meeting') mountMeetingWindow(root, route.noteId, route.popout);
else if (route.view === 'popout') mountPopoutWindow(root, route.noteId);
else mountMainWindow(root, route.noteId);
