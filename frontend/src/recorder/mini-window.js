// The meeting mini-window: window "meeting-{note id}" showing only the recorder panel, kept on
// top unless the user unpinned it.
import { invoke } from '../app/shell.js';

export const PINNED_KEY = 'quorix.recording.popoutPinned';

export function isPinned(storage = globalThis.localStorage) {
  return storage?.getItem(PINNED_KEY) !== 'false';
}

export function miniWindowOptions(noteId, pinned) {
  return {
    label: `meeting-${noteId}`,
    url: `index.html?popout=1#/meeting/${encodeURIComponent(noteId)}`,
    title: '会议录音',
    width: 380,
    height: 240,
    resizable: true,
    alwaysOnTop: pinned,
  };
}

// Focuses an open mini-window or opens one. Answers true when a window shows the recorder;
// false when none could open, after dispatching "quorix:meeting-popout" so the current window
// shows the recorder itself.
export async function openMiniWindow(noteId) {
  const options = miniWindowOptions(noteId, isPinned());
  try {
    const labels = await invoke('plugin:window|get_all_windows');
    if (Array.isArray(labels) && labels.includes(options.label)) {
      await invoke('plugin:window|set_focus', { label: options.label });
      return true;
    }
  } catch {
    // listing is not available: try to create it, which refuses an existing label
  }
  try {
    await invoke('plugin:webview|create_webview_window', { options });
    return true;
  } catch (error) {
    globalThis.dispatchEvent?.(new CustomEvent('quorix:meeting-popout', { detail: { noteId } }));
    throw error;
  }
}

// In the mini-window: pin or unpin it, and remember the choice.
export async function setPinned(label, pinned) {
  globalThis.localStorage?.setItem(PINNED_KEY, pinned ? 'true' : 'false');
  await invoke('plugin:window|set_always_on_top', { label, value: pinned });
}
