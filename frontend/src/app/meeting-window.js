// The meeting mini-window: only the recorder panel of its note.
import { noteSaved, saveAttachment } from '../store/recording-line.js';
import { mountRecorderPanel } from '../recorder/panel.js';

export function mountMeetingWindow(root, noteId, popout) {
  root.replaceChildren();
  root.className = 'mini';
  mountRecorderPanel(root, noteId, { saveAttachment, noteSaved, popout });
}
