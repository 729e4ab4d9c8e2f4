// A window's close handled by its page, and the close of window "main": what main holds is
// stored and every pop-out is asked to close (each saves its note first) before main goes.
import { errorText } from '../common/error-text.js';
import { listenWithShell } from '../shell/bridge.js';
import { saveAll } from '../shell/save-all.js';
import { closeWindow, destroyWindow, windowLabels } from '../shell/windows.js';
import { isPopoutLabel } from './labels.js';
import { sendPopoutMessage } from './popouts.js';

export const CLOSE_REQUESTED = 'quorix://close-requested';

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

// A window's close request handled by its page: the window stays open until the page destroys it.
export function takeOverClose(onRequest) {
  return listenWithShell(CLOSE_REQUESTED, () => onRequest()).catch((error) => {
    console.warn(`the close of this window stays with the shell: ${errorText(error)}`);
    return () => {};
  });
}

// Window "main": pop-outs are asked to close (each saves its note first, see the pop-out window).
export function handleMainClose() {
  const requestClose = mainCloser({
    listLabels: windowLabels,
    askToClose: async (label) => {
      await sendPopoutMessage('close-request', { label });
      await closeWindow(label);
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
