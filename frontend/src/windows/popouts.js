// Note pop-out windows: opening one, and the messages the page's windows exchange about the notes
// they show, over the application event "quorix:popout".
import { emit, listen } from '../shell/bridge.js';
import { focusOrOpen } from '../shell/windows.js';
import { popoutOptions } from './labels.js';

export const POPOUT_EVENT = 'quorix:popout';
export const MESSAGE_KINDS = ['ping', 'pong', 'hello', 'bye', 'close-request', 'handoff', 'handoff-ack'];

// Focuses the note's pop-out when it exists, else opens one. Throws the shell's error text.
export function openPopout(noteId, title, location = globalThis.location) {
  return focusOrOpen(popoutOptions(noteId, title, location));
}

export function sendPopoutMessage(kind, fields = {}) {
  if (!MESSAGE_KINDS.includes(kind)) return Promise.resolve();
  return emit(POPOUT_EVENT, { kind, ...fields });
}

export function onPopoutMessage(handler) {
  return listen(POPOUT_EVENT, (event) => {
    const message = event?.payload;
    if (message && MESSAGE_KINDS.includes(message.kind)) handler(message);
  });
}
