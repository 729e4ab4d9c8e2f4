// Desktop notifications through the shell, with the web notification interface as fallback.
import { invoke } from './shell.js';

export async function notify(title, body) {
  try {
    let granted = await invoke('plugin:notification|is_permission_granted');
    if (granted !== true) granted = (await invoke('plugin:notification|request_permission')) === 'granted';
    if (granted) {
      await invoke('plugin:notification|notify', { options: { title, body } });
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
