// The application's windows through the framework: which are open, opening or focusing one,
// closing and destroying, the title, full screen and staying on top.
import { invoke, invokeLogged } from './bridge.js';
import { COMMANDS } from './commands.js';

// The labels of the open windows (the framework answers labels or window descriptions).
export async function windowLabels() {
  const answer = await invoke(COMMANDS.windowList);
  return Array.isArray(answer) ? answer.map((w) => (typeof w === 'string' ? w : w?.label)).filter(Boolean) : [];
}

// Focuses the window labelled `options.label` when it is open, else opens it with `options` (or
// what `finalOptions()` answers, asked only when the window is to open). Answers "focused" or
// "opened"; throws the shell's error text when neither worked.
export async function focusOrOpen(options, finalOptions = async () => options) {
  let labels = [];
  try {
    labels = await windowLabels();
  } catch {
    // without a listing, creation itself refuses a label in use
  }
  if (labels.includes(options.label)) {
    await invoke(COMMANDS.windowFocus, { label: options.label });
    return 'focused';
  }
  await invoke(COMMANDS.webviewWindowCreate, { options: await finalOptions() });
  return 'opened';
}

// Asks the window to close: its page may hold the close (see takeOverClose).
export const closeWindow = (label) => invoke(COMMANDS.windowClose, { label });

// Closes the window at once, without a close request.
export const destroyWindow = (label) => invoke(COMMANDS.windowDestroy, { label });

// The title of this page's window.
export const setWindowTitle = (title) => invokeLogged(COMMANDS.setWindowTitle, { title });

export const setFullscreen = (label, value) => invokeLogged(COMMANDS.windowFullscreen, { label, value });

export const setAlwaysOnTop = (label, value) => invoke(COMMANDS.windowAlwaysOnTop, { label, value });

// This page's window on the screen: its frame ({ x, y, width, height }, physical pixels) and its
// monitor (as the framework describes monitors). Throws where the desktop keeps them (Wayland).
export async function ownFrame() {
  const [position, size, monitor] = await Promise.all([
    invoke(COMMANDS.windowOuterPosition), invoke(COMMANDS.windowOuterSize), invoke(COMMANDS.windowCurrentMonitor),
  ]);
  return { frame: { ...position, ...size }, monitor };
}
