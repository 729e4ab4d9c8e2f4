// A note pop-out window: only the note's editor. It tells the other windows which note it shows,
// gives the note back on request, and closes (after saving) when window "main" closes.
import { t } from '../i18n/i18n.js';
import { mountNoteEditor } from './note-editor.js';
import { destroyWindow, onPopoutMessage, sendPopoutMessage, takeOverClose } from './popout.js';
import { saveAll } from './save-all.js';
import { errorText } from './shell.js';
import { popoutLabel } from './window-labels.js';

export async function mountPopout(root, noteId) {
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
  const editor = await mountNoteEditor(root, noteId, {
    changed: (note) => { document.title = note.title || t('notes.untitled'); },
    closed: () => { sendPopoutMessage('bye', { noteId, label }); closeSelf(); },
    popout: null,
    toggleFocus: null,
  });
  onPopoutMessage((message) => {
    if (message.kind === 'ping') sendPopoutMessage('pong', { noteId, label });
    else if (message.kind === 'close-request' && (!message.label || message.label === label)) saveAndClose();
    else if (message.kind === 'handoff' && message.noteId === noteId) saveAndClose('handoff-ack');
  });
  takeOverClose(() => saveAndClose());
  globalThis.addEventListener('pagehide', () => sendPopoutMessage('bye', { noteId, label }));
  sendPopoutMessage('hello', { noteId, label });
}
