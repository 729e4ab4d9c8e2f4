// Note pop-out windows: opening one, the messages the page's windows exchange about open notes
// over the application event "quorix:popout", and the close of window "main".
import { saveAll } from './save-all.js';
import { bridge, errorText, invoke, listen, listenWithShell } from './shell.js';
import { isPopoutLabel, popoutOptions } from './window-labels.js';

export const POPOUT_EVENT = 'quorix:popout';
export const MESSAGE_KINDS = ['ping', 'pong', 'hello', 'bye', 'close-request', 'handoff', 'handoff-ack'];

async function windowLabels() {
  const answer = await invoke('plugin:window|get_all_windows');
  return Array.isArray(answer) ? answer.map((w) => (typeof w === 'string' ? w : w?.label)).filter(Boolean) : [];
}

// Focuses the note's pop-out when it exists, else opens one. Throws the shell's error text.
export async function openPopout(noteId, title, location = globalThis.location) {
  const options = popoutOptions(noteId, title, location);
  let labels = [];
  try {
    labels = await windowLabels();
  } catch {
    // without a listing, creation itself refuses a label in use
  }
  if (labels.includes(options.label)) {
    await invoke('plugin:window|set_focus', { label: options.label });
    return 'focused';
  }
  await invoke('plugin:webview|create_webview_window', { options });
  return 'opened';
}

export function sendPopoutMessage(kind, fields = {}) {
  const ipc = bridge();
  if (!ipc || !MESSAGE_KINDS.includes(kind)) return Promise.resolve();
  return Promise.resolve(ipc.emit(POPOUT_EVENT, { kind, ...fields })).catch((error) => {
    console.warn(`quorix:popout ${kind} failed: ${errorText(error)}`);
  });
}

export function onPopoutMessage(handler) {
  return listen(POPOUT_EVENT, (event) => {
    const message = event?.payload;
    if (message && MESSAGE_KINDS.includes(message.kind)) handler(message);
  });
}

// The close of window "main": the window stays open, what main holds is stored, every pop-out is
// asked to close, and main is destroyed once none is left, looking every 100 ms, at most after
// 4 s, and once its own store has ended (itself bounded). A second request while this runs does
// nothing more.
export function mainCloser({ listLabels, askToClose, destroyMain, saveHere, sleep, now, waitMs = 4000, pollMs = 100 }) {
  let closing = null;
  return function requestClose() {
    if (closing) return closing;
    closing = (async () => {
      const saved = Promise.resolve().then(saveHere).catch(() => {});
      const popouts = async () => (await listLabels().catch(() => [])).filter(isPopoutLabel);
      const open = await popouts();
      await Promise.all(open.map((label) => askToClose(label).catch(() => {})));
      const deadline = now() + waitMs;
      let left = open;
      while (left.length > 0 && now() < deadline) {
        await sleep(pollMs);
        left = await popouts();
      }
      await saved;
      await destroyMain();
    })();
    return closing;
  };
}

export const CLOSE_REQUESTED = 'quorix://close-requested';

// A window's close request handled by its page: the window stays open until the page destroys it.
export function takeOverClose(onRequest) {
  return listenWithShell(CLOSE_REQUESTED, () => onRequest()).catch((error) => {
    console.warn(`the close of this window stays with the shell: ${errorText(error)}`);
    return () => {};
  });
}

const destroyWindow = (label) => invoke('plugin:window|destroy', { label });

// Window "main": pop-outs are asked to close (each saves its note first, see the pop-out view).
export function handleMainClose() {
  const requestClose = mainCloser({
    listLabels: windowLabels,
    askToClose: async (label) => {
      await sendPopoutMessage('close-request', { label });
      await invoke('plugin:window|close', { label });
    },
    destroyMain: () => destroyWindow('main').catch((error) => {
      console.warn(`window main could not be destroyed: ${errorText(error)}`);
    }),
    saveHere: () => saveAll(),
    sleep: (ms) => new Promise((resolve) => setTimeout(resolve, ms)),
    now: () => Date.now(),
  });
  return takeOverClose(requestClose);
}

export { destroyWindow };
