// Links leave the page only for the web and mail, through the desktop's default handler.
import { errorText } from '../common/error-text.js';
import { invoke } from './bridge.js';
import { COMMANDS } from './commands.js';

export function openableLink(href) {
  try {
    const url = new URL(href);
    return ['http:', 'https:', 'mailto:'].includes(url.protocol) ? url.href : null;
  } catch {
    return null;
  }
}

export async function openLink(href, call = invoke) {
  const link = openableLink(href);
  if (link === null) return false;
  try {
    await call(COMMANDS.shellOpen, { path: link });
  } catch (error) {
    console.warn(`the link could not be opened: ${errorText(error)}`);
    return false;
  }
  return true;
}
