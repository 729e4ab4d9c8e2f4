// Desktop notifications through the shell, with the web notification interface as fallback.
import { invoke } from './bridge.js';
import { COMMANDS } from './commands.js';

export async function notify(title, body) {
  try {
    let granted = await invoke(COMMANDS.notificationGranted);
    if (granted !== true) granted = (await invoke(COMMANDS.notificationRequest)) === 'granted';
    if (granted) {
      await invoke(COMMANDS.notificationNotify, { options: { title, body } });
      return true;
    }
  } catch {
    // the shell cannot notify: the web interface may
  }
  const Web = globalThis.Notification;
  if (!Web) return false;
  try {
    if (Web.permission !== 'granted' && (await Web.requestPermission()) !== 'granted') return false;
    new Web(title, { body });
    return true;
  } catch {
    return false;
  }
}
