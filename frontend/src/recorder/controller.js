// The application's one meeting recording, as this page sees it: the recording this page holds,
// or the one another window holds (presence.js). Refuses a second, answers the shell's flush
// request when this page holds the recording, hands the recorder's data over when the page is
// hidden, unloaded or the application goes, and offers sessions left behind for recovery.
import { errorText } from '../common/error-text.js';
import { withTimeout } from '../common/time-limit.js';
import { emit, invoke, invokeLogged, listen, listenWithShell, systemAudioAvailable } from '../shell/bridge.js';
import { COMMANDS } from '../shell/commands.js';
import { holdUnsaved } from '../shell/save-all.js';
import { ANNOUNCE_MS, RECORDING_EVENT, RecordingPresence } from './presence.js';
import { recoveryMixArguments, recoveryOffer } from './recovery.js';
import { MeetingRecording, MAX_ERROR_CHARS, STOP_WAIT_MS } from './session.js';

// How long a page waits for the window that holds a live recording to make itself known.
export const HOLDER_WAIT_MS = 1500;
// A flush that reaches this page just after its recording ended still gets its answer.
const RECENT_END_MS = 3000;

let active = null;
let claiming = false;
let announcedState = null;
let endedAt = -Infinity;
let flushListening = false;
const watchers = new Set();

const presence = new RecordingPresence({
  send: (message) => { emit(RECORDING_EVENT, message); },
  now: () => Date.now(),
  pageId: `page-${Math.random().toString(36).slice(2)}-${Date.now()}`,
});

// This page's own live recording, or null.
export function activeRecording() {
  return active && active.state !== 'idle' ? active : null;
}

// The live recording of the application: this page's own, or the one another window holds.
export function currentRecording() {
  return activeRecording() ?? presence.remoteRecording();
}

export function watch(fn) {
  watchers.add(fn);
  return () => watchers.delete(fn);
}

// The other windows hear of every change of state at once, of the time and level with the
// heartbeat (level changes come many times a second).
function changed(recording) {
  if (recording === active && recording.state !== announcedState) {
    announcedState = recording.state;
    presence.announce(recording);
    if (recording.state === 'idle') endedAt = Date.now();
  }
  for (const fn of watchers) fn(recording);
}

// Every window learns of the recording and may ask for it to pause, resume or stop.
listen(RECORDING_EVENT, (event) => {
  const local = activeRecording();
  const action = presence.receive(event?.payload, local);
  if (action && local) local[action]();
  for (const fn of watchers) fn(currentRecording());
});
presence.ask();
const heartbeat = setInterval(() => {
  const local = activeRecording();
  if (local) presence.announce(local);
}, ANNOUNCE_MS);
heartbeat.unref?.();  // node's tests load this module; a page has no such call

// Before the application quits or restarts, the recording's last seconds reach the store.
holdUnsaved(() => activeRecording()?.checkpoint());

const FLUSH_EVENT = 'quorix:recording-flush';

// A flush request of the shell (a window closes while the recording is live) stops and saves,
// waiting at most 10 s, then reports back. Only the page that holds the recording answers: the
// others would end the flush while it is still being saved.
async function onFlush() {
  const recording = activeRecording();
  if (!recording && Date.now() - endedAt > RECENT_END_MS) return;
  if (recording) {
    try {
      await withTimeout(recording.stop(), STOP_WAIT_MS, setTimeout, clearTimeout);
    } catch (error) {
      console.warn(`stopping for the flush failed: ${errorText(error)}`);
    }
  }
  await invokeLogged(COMMANDS.recordingFlushDone);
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
    const recording = activeRecording();
    if (!recording) return;
    invokeLogged(COMMANDS.recordingSetLive, { live: false });
    presence.announce({ ...recording, state: 'idle', elapsedMs: () => recording.elapsedMs() });
  });
}

// True when a recording runs anywhere in the application: here, in another window that makes
// itself known, or (the shell's live flag) in a window that answers when asked. A live flag
// that no window answers for is left over from a page that went without a word.
async function recordingElsewhere() {
  const live = await invoke(COMMANDS.recordingIsLive).catch(() => false);
  if (live !== true) return null;
  return presence.findHolder(HOLDER_WAIT_MS);
}

// deps: the page's parts of MeetingRecording's dependencies (see session.js).
export async function startRecording(noteId, audio, pageDeps) {
  if (claiming || currentRecording()) {
    pageDeps.notify('recorder.busy');
    return null;
  }
  claiming = true;
  try {
    if (await recordingElsewhere()) {
      pageDeps.notify('recorder.busy');
      return null;
    }
  } finally {
    claiming = false;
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

// The offer for this note, or null. The session being written now, wherever it is recorded, is
// never offered; while a recording is live and its window cannot be told, nothing is. A failing
// listing offers nothing.
export async function findRecovery(noteId) {
  try {
    const running = [activeRecording()?.sessionId, presence.remoteRecording()?.sessionId];
    if (!running.some(Boolean) && await invoke(COMMANDS.recordingIsLive).catch(() => false) === true) {
      const holder = await presence.findHolder(HOLDER_WAIT_MS);
      if (!holder) return null;
      running.push(holder.sessionId);
    }
    const listing = await invoke(COMMANDS.recordingListSessions);
    // Looked at again: a recording may have started while the listing was read.
    running.push(currentRecording()?.sessionId);
    return recoveryOffer(listing, noteId, running.filter(Boolean), Date.now());
  } catch (error) {
    console.warn(`${COMMANDS.recordingListSessions} failed: ${errorText(error)}`);
    return null;
  }
}

// Saves a recovered session as an attachment, then discards it from the store. Where the
// computer's sound can be recorded, it goes through the same mix as a stopped recording, with
// the system track when the session kept one, and becomes "recovered-{id}.m4a" (with a duration);
// when the mix gives nothing, the microphone's own stream becomes "recovered-{id}.webm".
export async function recover(noteId, offer, { saveAttachment, noteSaved, notify = () => {} }) {
  if (currentRecording()?.sessionId === offer.sessionId) throw new Error('the recording is still running');
  let file = null;
  if (systemAudioAvailable()) {
    try {
      const bytes = await invoke(COMMANDS.screenAudioMix, recoveryMixArguments(offer));
      if (bytes && bytes.byteLength > 0) file = { bytes: new Uint8Array(bytes), type: 'audio/mp4', ext: 'm4a' };
    } catch (error) {
      notify('recorder.mixFailed', { error: errorText(error).slice(0, MAX_ERROR_CHARS) });
    }
  }
  if (!file) {
    const bytes = await invoke(COMMANDS.recordingReadSession, { sessionId: offer.sessionId });
    file = { bytes: new Uint8Array(bytes), type: 'audio/webm', ext: 'webm' };
  }
  const name = `recovered-${offer.sessionId}.${file.ext}`;
  const attachment = await saveAttachment(noteId, name, file.bytes, file.type);
  await invokeLogged(COMMANDS.recordingDiscard, { sessionId: offer.sessionId });
  await noteSaved(noteId, attachment);
  return name;
}

export async function dismiss(offer) {
  if (currentRecording()?.sessionId === offer.sessionId) return;
  await invokeLogged(COMMANDS.recordingDiscard, { sessionId: offer.sessionId });
}
