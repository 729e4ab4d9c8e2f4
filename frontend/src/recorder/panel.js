// The recorder panel of a meeting note: record, pause, resume, stop; level meter and elapsed
// time; the computer's-sound settings; the recovery offer; messages for every failure. It shows
// the application's one live recording, whichever window holds it and whichever note it
// belongs to, and can pause and stop it from here.
import { el } from '../common/dom.js';
import { errorText } from '../common/error-text.js';
import { t } from '../i18n/i18n.js';
import { inShell, invoke, systemAudioAvailable } from '../shell/bridge.js';
import { COMMANDS } from '../shell/commands.js';
import { isPinned, miniWindowLabel, openMiniWindow, setPinned } from '../windows/mini-window.js';
import { currentRecording, dismiss, findRecovery, recover, startRecording, watch } from './controller.js';
import { formatDuration } from './recovery.js';
import { openAudioContext, startWebmRecorder } from './webm-recorder.js';

const SYSTEM_KEY = 'quorix.recording.systemAudio';
const WIRED_KEY = 'quorix.recording.wiredHeadphones';

// options: { saveAttachment(noteId, name, bytes, type), noteSaved(noteId, attachment), popout }
export function mountRecorderPanel(container, noteId, options) {
  const status = el('span', { class: 'recorder-status', 'data-role': 'status', text: t('recorder.idle') });
  const elapsed = el('span', { class: 'recorder-elapsed', 'data-role': 'elapsed', text: '0:00' });
  const levelBar = el('div', { class: 'recorder-level-bar' });
  const level = el('div', { class: 'recorder-level', 'data-role': 'level' }, [levelBar]);
  const button = (action, key) => el('button', { type: 'button', 'data-action': action, text: t(key) });
  const record = button('record', 'recorder.record');
  const pause = button('pause', 'recorder.pause');
  const resume = button('resume', 'recorder.resume');
  const stop = button('stop', 'recorder.stop');
  const popout = button('popout', 'recorder.popout');
  const messages = el('ul', { class: 'recorder-messages', 'data-role': 'messages' });
  const elsewhere = el('p', { class: 'hint', 'data-role': 'elsewhere', text: t('recorder.otherNote'), hidden: '' });
  const recovery = el('div', { class: 'recorder-recovery', 'data-role': 'recovery', hidden: '' });
  const controls = el('div', { class: 'recorder-controls' }, [record, pause, resume, stop]);
  const panel = el('section', { class: 'recorder', 'data-note': noteId }, [
    el('h3', { text: t('recorder.title') }), recovery, controls,
    el('div', { class: 'recorder-meter' }, [status, elapsed, level]), elsewhere, messages,
  ]);

  const notify = (key, values) => {
    const item = el('li', { 'data-key': key, text: t(key, values) });
    messages.prepend(item);
    while (messages.children.length > 5) messages.lastChild.remove();
  };

  if (systemAudioAvailable()) panel.append(systemAudioSettings(notify));
  if (options.popout) panel.append(pinSetting(noteId));
  else if (inShell()) controls.append(popout);

  function render() {
    const recording = currentRecording();
    const state = recording ? recording.state : 'idle';
    status.textContent = {
      starting: t('recorder.recording'), recording: t('recorder.recording'), paused: t('recorder.paused'),
      stopping: t('recorder.saving'), idle: t('recorder.idle'),
    }[state];
    panel.dataset.state = state;
    panel.dataset.session = recording?.sessionId ?? '';
    record.disabled = !inShell() || Boolean(recording);
    pause.hidden = state !== 'recording';
    resume.hidden = state !== 'paused';
    stop.disabled = state !== 'recording' && state !== 'paused';
    elsewhere.hidden = !recording || recording.noteId === noteId;
    elapsed.textContent = formatDuration(recording ? recording.elapsedMs() : 0);
    levelBar.style.width = `${Math.round(Math.min(1, recording ? recording.level : 0) * 100)}%`;
  }

  record.addEventListener('click', async () => {
    await recordFromPanel(noteId, options, notify);
    render();
  });
  pause.addEventListener('click', () => currentRecording()?.pause());
  resume.addEventListener('click', () => currentRecording()?.resume());
  stop.addEventListener('click', () => currentRecording()?.stop());
  popout.addEventListener('click', () => openMiniWindow(noteId).catch((error) =>
    notify('recorder.popoutFailed', { error: errorText(error) })));

  const unwatch = watch(render);
  const ticker = setInterval(render, 250);
  if (!inShell()) notify('recorder.shellOnly');
  else showRecovery(recovery, noteId, options, notify);
  render();
  container.append(panel);
  return () => {
    unwatch();
    clearInterval(ticker);
    panel.remove();
  };
}

// A recording of the note with the page's microphone and encoder.
async function recordFromPanel(noteId, options, notify) {
  // Opened inside the click: the audio context starts only from a user gesture.
  const audio = openAudioContext();
  const recording = await startRecording(noteId, audio, {
    getUserMedia: (constraints) => navigator.mediaDevices.getUserMedia(constraints),
    startRecorder: startWebmRecorder,
    saveAttachment: options.saveAttachment,
    noteSaved: options.noteSaved,
    notify,
  });
  if (!recording) audio.context.close().catch(() => {});
}

async function showRecovery(box, noteId, options, notify) {
  const offer = await findRecovery(noteId);
  if (!offer) return;
  const text = t('recorder.recoverOffer', {
    duration: formatDuration(offer.durationMs), started: new Date(offer.startedAt).toLocaleString(),
  });
  const save = el('button', { type: 'button', 'data-action': 'recover', text: t('recorder.recoverSave') });
  const drop = el('button', { type: 'button', 'data-action': 'dismiss', text: t('recorder.recoverDismiss') });
  box.replaceChildren(el('p', { text }), save, drop);
  box.hidden = false;
  box.dataset.session = offer.sessionId;
  save.addEventListener('click', async () => {
    save.disabled = drop.disabled = true;
    try {
      const name = await recover(noteId, offer, { saveAttachment: options.saveAttachment, noteSaved: options.noteSaved, notify });
      notify('recorder.recovered', { name });
      box.hidden = true;
    } catch (error) {
      notify('recorder.saveFailed', { error: errorText(error) });
      save.disabled = drop.disabled = false;
    }
  });
  drop.addEventListener('click', async () => {
    await dismiss(offer);
    box.hidden = true;
  });
}

function checkbox(key, label, onChange) {
  const input = el('input', { type: 'checkbox', 'data-setting': key });
  input.checked = localStorage.getItem(key) === '1';
  input.addEventListener('change', () => onChange(input));
  return el('label', {}, [input, ` ${label}`]);
}

// Turning the computer's sound on asks for the permission when the probe does not grant it.
function systemAudioSettings(notify) {
  invoke(COMMANDS.screenAudioPermission, { probe: false }).catch(() => 'denied');
  const system = checkbox(SYSTEM_KEY, t('recorder.systemAudio'), async (input) => {
    if (!input.checked) {
      localStorage.setItem(SYSTEM_KEY, '0');
      return;
    }
    const permission = await invoke(COMMANDS.screenAudioPermission, { probe: true }).catch(() => 'denied');
    let granted = permission === 'granted';
    if (!granted) granted = (await invoke(COMMANDS.screenAudioRequestPermission).catch(() => false)) === true;
    if (granted) {
      localStorage.setItem(SYSTEM_KEY, '1');
    } else {
      input.checked = false;
      localStorage.setItem(SYSTEM_KEY, '0');
      notify('recorder.permissionHelp');
    }
  });
  const wired = checkbox(WIRED_KEY, t('recorder.wiredHeadphones'), (input) =>
    localStorage.setItem(WIRED_KEY, input.checked ? '1' : '0'));
  return el('div', { class: 'recorder-settings' }, [system, wired]);
}

function pinSetting(noteId) {
  const input = el('input', { type: 'checkbox', 'data-setting': 'pinned' });
  input.checked = isPinned();
  input.addEventListener('change', () => setPinned(miniWindowLabel(noteId), input.checked).catch((error) =>
    console.warn(`pinning failed: ${errorText(error)}`)));
  return el('label', {}, [input, ` ${t('recorder.pin')}`]);
}
