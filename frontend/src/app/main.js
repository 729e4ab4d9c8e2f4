// The application: language from the boot script, then the route: the meeting mini-window shows
// only the recorder panel, every other window the notes.
import { setLanguage, t } from '../i18n/i18n.js';
import { mountRecorderPanel } from '../recorder/panel.js';
import { mountNotes, noteSaved, saveAttachment } from './notes-view.js';
import { parseRoute } from './route.js';

setLanguage(document.documentElement.lang);
document.title = t('app.title');
const root = document.getElementById('root');
const route = parseRoute(location.hash, location.search);

if (route.view === 'meeting') {
  root.replaceChildren();
  root.className = 'mini';
  mountRecorderPanel(root, route.noteId, { saveAttachment, noteSaved, popout: route.popout });
} else {
  root.className = 'layout';
  mountNotes(root, route.noteId);
}
