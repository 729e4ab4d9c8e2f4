// The meeting mini-window: window "meeting-{note id}" showing only the recorder panel, kept on
// top unless the user unpinned it.
import { focusOrOpen, setAlwaysOnTop } from '../shell/windows.js';

export const PINNED_KEY = 'quorix.recording.popoutPinned';
export const MEETING_POPOUT_EVENT = 'quorix:meeting-popout';

export const miniWindowLabel = (noteId) => `meeting-${noteId}`;

export function isPinned(storage = globalThis.localStorage) {
  return storage?.getItem(PINNED_KEY) !== 'false';
}

export function miniWindowOptions(noteId, pinned) {
  return {
    label: miniWindowLabel(noteId),
    url: `index.html?popout=1#/meeting/${encodeURIComponent(noteId)}`,
    title: '会议录音',
    width: 380,
    height: 240,
    resizable: true,
    alwaysOnTop: pinned,
  };
}

// Focuses an open mini-window or opens one. Answers true when a window shows the recorder;
// throws when none could open, after dispatching "quorix:meeting-popout" so the current window
// shows the recorder itself.
export async function openMiniWindow(noteId) {
  try {
    await focusOrOpen(miniWindowOptions(noteId, isPinned()));
    return true;
  } catch (error) {
    globalThis.dispatchEvent?.(new CustomEvent(MEETING_POPOUT_EVENT, { detail: { noteId } }));
    throw error;
  }
}

// In the mini-window: pin or unpin it, and remember the choice.
export async function setPinned(label, pinned) {
  globalThis.localStorage?.setItem(PINNED_KEY, pinned ? 'true' : 'false');
  await setAlwaysOnTop(label, pinned);
}
