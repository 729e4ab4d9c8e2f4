// The page's one meeting recording: refuses a second, answers the shell's flush request, hands
// the recorder's data over when the page is hidden or unloaded, and offers sessions left by a
// crash for recovery.
import { errorText, invoke, listen, listenWithShell, systemAudioAvailable } from '../app/shell.js';
import { recoveryOffer } from './recovery.js';
import { MeetingRecording, STOP_WAIT_MS, withTimeout } from './session.js';

let active = null;
let flushListening = false;
const watchers = new Set();

export function activeRecording() {
  return active && active.state !== 'idle' ? active : null;
}

export function watch(fn) {
  watchers.add(fn);
  return () => watchers.delete(fn);
}

function changed(recording) {
  for (const fn of watchers) fn(recording);
}

const FLUSH_EVENT = 'quorix:recording-flush';

// A flush request of the shell (a window closes while the recording is live) stops and saves,
// waiting at most 10 s, then always reports back.
async function onFlush() {
  const recording = activeRecording();
  if (recording) {
    try {
      await withTimeout(recording.stop(), STOP_WAIT_MS, setTimeout, clearTimeout);
    } catch (error) {
      console.warn(`stopping for the flush failed: ${errorText(error)}`);
    }
  }
  try {
    await invoke('recording_flush_done');
  } catch (error) {
    console.warn(`recording_flush_done failed: ${errorText(error)}`);
  }
}

// From the first recording on, through the framework's event listener. Should the framework
// refuse, the bridge's own handler stays: the shell sends the flush request to every page.
function listenForFlush() {
  if (flushListening) return;
  flushListening = true;
  listenWithShell(FLUSH_EVENT, onFlush).catch((error) => {
    console.warn(`listening for ${FLUSH_EVENT} through the framework failed: ${errorText(error)}`);
    listen(FLUSH_EVENT, onFlush);
  });
  for (const event of ['visibilitychange', 'pagehide', 'beforeunload']) {
    globalThis.addEventListener?.(event, () => activeRecording()?.requestData());
  }
  globalThis.addEventListener?.('pagehide', () => {
    if (activeRecording()) invoke('recording_set_live', { live: false }).catch(() => {});
  });
}

// deps: the page's parts of MeetingRecording's dependencies (see session.js).
export async function startRecording(noteId, audio, pageDeps) {
  if (activeRecording()) {
    pageDeps.notify('recorder.busy');
    return null;
  }
  const recording = new MeetingRecording({
    invoke,
    systemAudioAvailable: systemAudioAvailable(),
    settings: { get: (key) => globalThis.localStorage?.getItem(key) ?? null },
    now: () => Date.now(),
    setInterval: (fn, ms) => setInterval(fn, ms),
    clearInterval: (id) => clearInterval(id),
    setTimeout: (fn, ms) => setTimeout(fn, ms),
    clearTimeout: (id) => clearTimeout(id),
    onChange: changed,
    ...pageDeps,
  }, noteId);
  active = recording;
  listenForFlush();
  changed(recording);
  const started = await recording.start(audio);
  if (!started) {
    if (active === recording) active = null;
    changed(recording);
    return null;
  }
  return recording;
}

// The offer for this note, or null; a failing listing offers nothing.
export async function findRecovery(noteId) {
  try {
    const listing = await invoke('recording_list_sessions');
    return recoveryOffer(listing, noteId, activeRecording()?.sessionId ?? null, Date.now());
  } catch (error) {
    console.warn(`recording_list_sessions failed: ${errorText(error)}`);
    return null;
  }
}

// Saves a recovered session as "recovered-{id}.webm", then discards it from the store.
export async function recover(noteId, offer, saveAttachment, noteSaved) {
  const bytes = await invoke('recording_read_session', { sessionId: offer.sessionId });
  const name = `recovered-${offer.sessionId}.webm`;
  const attachment = await saveAttachment(noteId, name, new Uint8Array(bytes), 'audio/webm');
  await invoke('recording_discard', { sessionId: offer.sessionId }).catch((error) =>
    console.warn(`recording_discard failed: ${errorText(error)}`));
  await noteSaved(noteId, attachment);
  return name;
}

export async function dismiss(offer) {
  await invoke('recording_discard', { sessionId: offer.sessionId }).catch((error) =>
    console.warn(`recording_discard failed: ${errorText(error)}`));
}
