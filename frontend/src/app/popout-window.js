// A note pop-out window: only the note's editor, and the live recording's strip. It tells the
// other windows which note it shows, gives the note back on request, and closes (after saving)
// when window "main" closes.
import { errorText } from '../common/error-text.js';
import { mountNoteEditor } from '../editor/editor.js';
import { t } from '../i18n/i18n.js';
import { mountLiveStrip } from '../recorder/live-strip.js';
import { inShell } from '../shell/bridge.js';
import { saveAll } from '../shell/save-all.js';
import { destroyWindow } from '../shell/windows.js';
import { noteTitle } from '../store/model.js';
import { popoutLabel } from '../windows/labels.js';
import { takeOverClose } from '../windows/main-close.js';
import { onPopoutMessage, sendPopoutMessage } from '../windows/popouts.js';
import { sendMenuLanguage } from './menu.js';

export async function mountPopoutWindow(root, noteId) {
  sendMenuLanguage(t);
  const label = popoutLabel(noteId);
  root.className = 'popout';
  const closeSelf = () => destroyWindow(label).catch((error) => {
    console.warn(`the pop-out could not close itself: ${errorText(error)}`);
    globalThis.close?.();
  });
  let closing = null;
  // Saves the note (a few seconds at most), tells the other windows, then goes; once, whoever
  // asks.
  const saveAndClose = (kind = 'bye') => {
    closing ??= (async () => {
      await saveAll();
      await sendPopoutMessage(kind, { noteId, label });
      await closeSelf();
    })();
    return closing;
  };
  const editing = mountNoteEditor(root, noteId, {
    changed: (note) => { document.title = noteTitle(note); },
    closed: () => { sendPopoutMessage('bye', { noteId, label }); closeSelf(); },
    popout: null,
    toggleFocus: null,
  });
  if (inShell()) mountLiveStrip(document.body);
  await editing;
  onPopoutMessage((message) => {
    if (message.kind === 'ping') sendPopoutMessage('pong', { noteId, label });
    else if (message.kind === 'close-request' && (!message.label || message.label === label)) saveAndClose();
    else if (message.kind === 'handoff' && message.noteId === noteId) saveAndClose('handoff-ack');
  });
  takeOverClose(() => saveAndClose());
  globalThis.addEventListener('pagehide', () => sendPopoutMessage('bye', { noteId, label }));
  sendPopoutMessage('hello', { noteId, label });
}
