// The note's attachments under its text: each by a name a person reads, with its size; sounds
// play in place. Files are attached through the open dialog or dropped from the file manager.
import { formatSize } from '../attachments/size.js';
import { attachmentLabel, isPlayable } from '../attachments/label.js';
import { audioPlayer } from '../attachments/player.js';
import { el } from '../common/dom.js';
import { errorText } from '../common/error-text.js';
import { t } from '../i18n/i18n.js';
import { server } from '../server/api.js';
import { invoke } from '../shell/bridge.js';
import { COMMANDS } from '../shell/commands.js';

// The server's limit for one attachment.
export const MAX_ATTACHMENT_MB = 64;

export function attachmentList() {
  return el('ul', { class: 'attachments', 'data-role': 'attachments' });
}

export async function showAttachments(list, noteId) {
  try {
    const items = await server.listAttachments(noteId);
    list.replaceChildren(...(items.length === 0
      ? [el('li', { class: 'hint', text: t('note.noAttachments') })]
      : items.map((a) => el('li', { 'data-attachment': a.id, 'data-name': a.name }, [
        el('span', { class: 'attachment-name', text: attachmentLabel(a) }),
        el('span', { class: 'attachment-size', text: ` (${formatSize(a.size)})` }),
        isPlayable(a) ? audioPlayer(a) : null,
      ]))));
  } catch (error) {
    list.replaceChildren(el('li', { class: 'error', text: errorText(error) }));
  }
}

// Attaches the files at `paths` to the note one after the other; answers the texts of those
// that failed (too large, unreadable), each naming its file.
export async function attachFiles(noteId, paths, copy = server.copyAttachment) {
  const failures = [];
  for (const path of paths) {
    const name = path.split('/').pop();
    try {
      await copy(noteId, path);
    } catch (error) {
      failures.push(error.status === 413
        ? t('attach.tooLarge', { name, mb: MAX_ATTACHMENT_MB })
        : t('attach.failed', { name, error: errorText(error) }));
    }
  }
  return failures;
}

// The paths the user chooses in the desktop's open dialog (none when cancelled).
export async function chooseFiles(call = invoke) {
  const answer = await call(COMMANDS.dialogOpen, { options: { multiple: true, title: t('attach.dialogTitle') } });
  if (answer === null || answer === undefined) return [];
  return (Array.isArray(answer) ? answer : [answer]).filter((path) => typeof path === 'string');
}
