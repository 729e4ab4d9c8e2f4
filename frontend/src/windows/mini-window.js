// The meeting mini-window: window "meeting-{note id}" showing only the recorder panel, kept on
// top unless the user unpinned it, opened beside the window it was asked from.
import { t } from '../i18n/i18n.js';
import { focusOrOpen, ownFrame, setAlwaysOnTop } from '../shell/windows.js';

export const PINNED_KEY = 'quorix.recording.popoutPinned';
export const MEETING_POPOUT_EVENT = 'quorix:meeting-popout';
export const MINI_SIZE = { width: 380, height: 240 };
// Room between the two windows' frames, in logical pixels.
const GAP = 12;

export const miniWindowLabel = (noteId) => `meeting-${noteId}`;

export function isPinned(storage = globalThis.localStorage) {
  return storage?.getItem(PINNED_KEY) !== 'false';
}

export function miniWindowOptions(noteId, pinned, title = t('recorder.title')) {
  return {
    label: miniWindowLabel(noteId),
    url: `index.html?popout=1#/meeting/${encodeURIComponent(noteId)}`,
    title,
    ...MINI_SIZE,
    resizable: true,
    alwaysOnTop: pinned,
  };
}

// Where a window of `size` (logical pixels) goes beside `frame` (physical pixels) on `monitor`:
// right of it, top edges level; else left of it; else over its right edge; always within the
// monitor's work area. Answers { x, y } in logical pixels.
export function besideFrame(frame, monitor, size) {
  const scale = monitor.scaleFactor > 0 ? monitor.scaleFactor : 1;
  const area = {
    x: monitor.workArea.position.x / scale, y: monitor.workArea.position.y / scale,
    width: monitor.workArea.size.width / scale, height: monitor.workArea.size.height / scale,
  };
  const left = frame.x / scale;
  const right = (frame.x + frame.width) / scale;
  let x;
  if (right + GAP + size.width <= area.x + area.width) x = right + GAP;
  else if (left - GAP - size.width >= area.x) x = left - GAP - size.width;
  else x = area.x + area.width - size.width;
  const lowest = area.y + area.height - size.height;
  const y = Math.max(area.y, Math.min(frame.y / scale, lowest));
  return { x: Math.round(Math.max(area.x, x)), y: Math.round(y) };
}

// Beside this page's window, or null where its place is not known (the desktop places it then).
async function placeBesideOwnWindow() {
  try {
    const { frame, monitor } = await ownFrame();
    return monitor?.workArea ? besideFrame(frame, monitor, MINI_SIZE) : null;
  } catch {
    return null;
  }
}

// Focuses an open mini-window or opens one. Answers true when a window shows the recorder;
// throws when none could open, after dispatching "quorix:meeting-popout" so the current window
// shows the recorder itself.
export async function openMiniWindow(noteId) {
  try {
    const options = miniWindowOptions(noteId, isPinned());
    await focusOrOpen(options, async () => ({ ...options, ...await placeBesideOwnWindow() }));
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
