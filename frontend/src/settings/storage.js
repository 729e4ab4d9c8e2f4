// The storage panel: the last migration's outcome, where the data lives, and moving the data
// folder (copying it into an empty folder, or pointing at a folder that already holds the data).
import { el } from '../common/dom.js';
import { errorText } from '../common/error-text.js';
import { t } from '../i18n/i18n.js';
import { invoke, invokeLogged, listen } from '../shell/bridge.js';
import { COMMANDS } from '../shell/commands.js';

// The folder chosen in the framework's dialog, or null when the user cancelled. The dialog
// answers when the user closes it, so there is no time limit: a user may take a while to choose.
export async function pickFolder(call = invoke) {
  const answer = await call(COMMANDS.dialogOpen, { options: { directory: true, multiple: false, title: t('storage.pickTitle') } });
  if (Array.isArray(answer)) return typeof answer[0] === 'string' ? answer[0] : null;
  return typeof answer === 'string' && answer !== '' ? answer : null;
}

// Linux has no iCloud: in mode "icloud" the shell keeps the data in the local folder, and says so.
export function storageModeText(mode, userAgent = globalThis.navigator?.userAgent ?? '') {
  if (mode !== 'icloud') return t('storage.local');
  return /Linux/.test(userAgent) ? t('storage.icloudLinux') : t('storage.icloud');
}

export const percent = (progress) => (progress && progress.total > 0
  ? Math.min(100, Math.floor((progress.copied / progress.total) * 100)) : 0);

// Answers a function that stops following the migration.
export function mountStorageSettings(container) {
  const panel = {
    notice: el('p', { class: 'notice', 'data-role': 'migrate-notice', hidden: true }),
    mode: el('dd', { 'data-role': 'storage-mode', text: '…' }),
    dir: el('dd', { 'data-role': 'data-dir', class: 'path', text: '…' }),
    message: el('p', { class: 'hint', 'data-role': 'migrate-message' }),
    bar: el('progress', { max: '100', value: '0', hidden: true, 'data-role': 'migrate-progress' }),
    move: el('button', { type: 'button', 'data-action': 'move-data', text: t('storage.move') }),
    confirm: el('div', { class: 'confirm', 'data-role': 'migrate-confirm', hidden: true }),
  };
  const { notice, mode, dir, message, bar, move, confirm } = panel;
  move.addEventListener('click', () => moveData(panel));
  container.replaceChildren(el('section', { class: 'storage', 'data-role': 'storage' }, [
    el('h3', { text: t('storage.title') }), notice,
    el('dl', {}, [el('dt', { text: t('storage.mode') }), mode, el('dt', { text: t('storage.dir') }), dir]),
    move, confirm, bar, message,
  ]));
  showStorage(panel);
  return followMigration(panel);
}

async function showStorage({ notice, mode, dir }) {
  const result = await invokeLogged(COMMANDS.takeMigrateResult);
  if (result === 'success' || result === 'failed') {
    notice.hidden = false;
    notice.className = `notice ${result}`;
    notice.textContent = t(`storage.result.${result}`);
  }
  try {
    mode.textContent = storageModeText(await invoke(COMMANDS.getStorageMode));
  } catch (error) {
    mode.textContent = errorText(error);
  }
  try {
    dir.textContent = await invoke(COMMANDS.getCurrentDataDir);
  } catch (error) {
    dir.textContent = errorText(error);
  }
}

// The copy's progress and its failure, as the shell reports them.
function followMigration({ message, bar, move }) {
  const stops = [
    listen('migrate-progress', (event) => {
      bar.hidden = false;
      bar.value = percent(event.payload);
      message.textContent = t('storage.copying', { percent: percent(event.payload) });
    }),
    listen('migrate-error', (event) => {
      bar.hidden = true;
      move.disabled = false;
      message.className = 'error';
      message.textContent = t('storage.failed', { error: String(event.payload ?? '') });
    }),
  ];
  return () => stops.forEach((stop) => stop());
}

// OK copies the data into the new folder ("auto"); the other choice points the application
// at a folder that already holds the data ("repoint"). Null when the user cancelled.
function chooseMode(confirm, folder) {
  return new Promise((resolve) => {
    const done = (value) => { confirm.hidden = true; resolve(value); };
    confirm.replaceChildren(
      el('p', { text: t('storage.confirm', { folder }) }),
      el('button', { type: 'button', 'data-choice': 'auto', text: t('storage.auto'), onclick: () => done('auto') }),
      el('button', { type: 'button', 'data-choice': 'repoint', text: t('storage.repoint'), onclick: () => done('repoint') }),
      el('button', { type: 'button', 'data-choice': 'cancel', text: t('storage.cancel'), onclick: () => done(null) }));
    confirm.hidden = false;
  });
}

async function moveData({ message, move, confirm }) {
  message.className = 'hint';
  let folder;
  try {
    folder = await pickFolder();
  } catch (error) {
    message.className = 'error';
    message.textContent = t('storage.pickFailed', { error: errorText(error) });
    return;
  }
  if (!folder) return;
  const chosen = await chooseMode(confirm, folder);
  if (!chosen) return;
  move.disabled = true;
  message.textContent = t('storage.moving');
  try {
    await invoke(COMMANDS.migrateDataDir, { newDir: folder, mode: chosen });
    message.textContent = t('storage.restarting');
  } catch (error) {
    move.disabled = false;
    message.className = 'error';
    message.textContent = t('storage.failed', { error: errorText(error) });
  }
}
