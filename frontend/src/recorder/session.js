// One meeting recording from the click on Record to the saved attachment, with the shell's
// recording store, flush protocol, system-audio capture and mix. Everything outside the page's
// logic comes in through `deps`, so the sequence runs the same against the shell or a fake:
//   invoke(name, args)              a shell command (rejects with an Error)
//   getUserMedia(constraints)       the microphone stream
//   startRecorder(stream, handlers) the encoder ({ pause, resume, requestData, stop })
//   saveAttachment(noteId, name, bytes, type)  stores the file on the server, answers the attachment
//   noteSaved(noteId, attachment)   tells the note about its new attachment
//   settings.get(key)               the page's local storage
//   systemAudioAvailable            boolean
//   notify(key, values)             a message for the user
//   onChange(recording)             state, elapsed time or level changed
//   now(), setInterval, clearInterval, setTimeout, clearTimeout
import { errorText } from '../common/error-text.js';
import { withTimeout } from '../common/time-limit.js';
import { invokeLogged } from '../shell/bridge.js';
import { COMMANDS } from '../shell/commands.js';
import { ChunkSender } from './chunk-sender.js';
import { MutedRanges, outputIsSafe } from './muted-ranges.js';
import { newSessionId } from './session-id.js';
import { microphoneConstraints, mixArguments, planSystemTrack, systemGapNotice } from './system-track.js';

export const META_INTERVAL_MS = 5000;
export const OUTPUT_CHECK_MS = 3000;
export const STOP_WAIT_MS = 10000;
export const MAX_ERROR_CHARS = 160;

export class MeetingRecording {
  constructor(deps, noteId) {
    this.deps = deps;
    this.noteId = noteId;
    this.state = 'starting';
    this.sessionId = null;
    this.level = 0;
    this.pausedTotalMs = 0;
    this.pausedAt = null;
    this.timers = [];
    this.capturing = false;
    this.muted = new MutedRanges();
    // Spans of the capture during which the microphone was paused: the mix drops them from the
    // system track too, which keeps the two in step.
    this.paused = new MutedRanges();
    // The system track as a mix would take it: { offsetMs } while it is usable, null otherwise.
    this.systemTrack = null;
    this.stopping = null;
  }

  elapsedMs() {
    if (this.startedAt === undefined) return 0;
    const now = this.deps.now();
    const pausedNow = this.pausedAt === null ? 0 : now - this.pausedAt;
    return Math.max(0, Math.floor(now - this.startedAt - this.pausedTotalMs - pausedNow));
  }

  logged(name, args) {
    return invokeLogged(name, args, this.deps.invoke);
  }

  // The session's metadata; with a system track also what a recovery needs to mix it as a stop
  // would (offset, muted and paused spans so far).
  writeMeta() {
    const args = { sessionId: this.sessionId, noteId: this.noteId, durationMs: this.elapsedMs(), startedAt: this.startedAt };
    if (this.systemTrack) args.system = { offsetMs: this.systemTrack.offsetMs, ...this.systemSpans() };
    return this.logged(COMMANDS.recordingWriteMeta, args);
  }

  systemSpans() {
    const sinceCapture = this.deps.now() - this.captureStartMs;
    return { mutedRanges: this.muted.toPairs(sinceCapture), pausedRanges: this.paused.toPairs(sinceCapture) };
  }

  changed() {
    this.deps.onChange?.(this);
  }

  every(ms, fn) {
    this.timers.push({ id: this.deps.setInterval(fn, ms) });
  }

  // Steps 1 to 5 of a recording; answers false (after telling the user) when it could not start.
  async start(audio) {
    const { deps } = this;
    const wanted = deps.systemAudioAvailable && deps.settings.get('quorix.recording.systemAudio') === '1';
    let stream;
    try {
      stream = await deps.getUserMedia(microphoneConstraints(deps.systemAudioAvailable, wanted));
    } catch (error) {
      deps.notify('recorder.micFailed', { error: errorText(error) });
      return false;
    }

    this.sessionId = newSessionId();
    this.startedAt = deps.now();
    await this.writeMeta();
    await this.logged(COMMANDS.recordingSetLive, { live: true });

    if (wanted) await this.startSystemAudio();

    this.sender = new ChunkSender(
      (seq, bytes) => deps.invoke(COMMANDS.recordingWriteChunk, { sessionId: this.sessionId, seq, bytes: Array.from(bytes) }),
      (error) => {
        console.warn(`${COMMANDS.recordingWriteChunk} failed: ${errorText(error)}`);
        deps.notify('recorder.chunkFailed', { error: errorText(error) });
      });
    try {
      this.recorder = await deps.startRecorder(stream, audio, {
        onData: (bytes) => this.sender.push(bytes),
        onLevel: (peak) => {
          this.level = peak;
          this.changed();
        },
        onError: (error) => deps.notify('recorder.encoderFailed', { error: errorText(error) }),
      });
    } catch (error) {
      stream.getTracks?.().forEach((track) => track.stop());
      deps.notify('recorder.encoderFailed', { error: errorText(error) });
      if (this.capturing) await this.logged(COMMANDS.screenAudioStop);
      await this.logged(COMMANDS.recordingDiscard, { sessionId: this.sessionId });
      await this.logged(COMMANDS.recordingSetLive, { live: false });
      this.state = 'idle';
      return false;
    }

    this.state = 'recording';
    this.every(META_INTERVAL_MS, () => this.writeMeta());
    if (this.capturing) this.every(OUTPUT_CHECK_MS, () => this.checkOutput());
    this.changed();
    return true;
  }

  async outputSafe() {
    let kind = 'unknown';
    try {
      kind = await this.deps.invoke(COMMANDS.audioOutputKind);
    } catch {
      kind = 'unknown';
    }
    return outputIsSafe(kind, this.deps.settings.get('quorix.recording.wiredHeadphones') === '1');
  }

  async startSystemAudio() {
    const { deps } = this;
    if (!(await this.outputSafe())) {
      deps.notify('recorder.unsafeOutput');
      return;
    }
    let permission = 'denied';
    try {
      permission = await deps.invoke(COMMANDS.screenAudioPermission, { probe: true });
    } catch {
      permission = 'denied';
    }
    if (permission !== 'granted') {
      deps.notify('recorder.permission');
      return;
    }
    try {
      this.captureStartMs = deps.now();
      await deps.invoke(COMMANDS.screenAudioStart, { sessionId: this.sessionId });
      this.capturing = true;
      // The first sample's time comes with the stop; until then the track is taken to start with
      // the capture (it does within a few tens of milliseconds).
      this.systemTrack = { offsetMs: 0 };
    } catch (error) {
      deps.notify('recorder.systemStartFailed', { error: errorText(error) });
    }
  }

  async checkOutput() {
    if (!this.capturing || this.stopping) return;
    const safe = await this.outputSafe();
    if (this.muted.observe(safe, this.deps.now() - this.captureStartMs) === 'opened') {
      this.deps.notify('recorder.mutedNow');
    }
  }

  pause() {
    if (this.state !== 'recording') return;
    this.recorder.pause();
    this.pausedAt = this.deps.now();
    if (this.capturing) this.paused.observe(false, this.pausedAt - this.captureStartMs);
    this.state = 'paused';
    this.changed();
  }

  resume() {
    if (this.state !== 'paused') return;
    if (this.capturing) this.paused.observe(true, this.deps.now() - this.captureStartMs);
    this.pausedTotalMs += this.deps.now() - this.pausedAt;
    this.pausedAt = null;
    this.recorder.resume();
    this.state = 'recording';
    this.changed();
  }

  requestData() {
    if (this.state === 'recording' || this.state === 'paused') this.recorder.requestData();
  }

  // Before the application goes: what the encoder holds and the metadata reach the store, so the
  // recording is recovered whole on the next start.
  async checkpoint() {
    if (this.state !== 'recording' && this.state !== 'paused') return;
    this.recorder.requestData();
    await this.sender.drain();
    await this.writeMeta();
  }

  // Steps 6 to 8. Several callers (the button, the flush event) share one stop.
  stop() {
    if (this.state !== 'recording' && this.state !== 'paused') return this.stopping ?? Promise.resolve();
    this.stopping = this.finish();
    return this.stopping;
  }

  async finish() {
    const { deps } = this;
    this.state = 'stopping';
    this.changed();
    for (const timer of this.timers) deps.clearInterval(timer.id);
    this.timers = [];
    try {
      const stopped = this.recorder.stop().then(() => this.sender.drain());
      const outcome = await withTimeout(stopped, STOP_WAIT_MS, deps.setTimeout, deps.clearTimeout)
        .catch((error) => {
          deps.notify('recorder.encoderFailed', { error: errorText(error) });
          return 'failed';
        });
      if (outcome === 'timeout') console.warn('the recorder did not finish within 10 s');

      const plan = await this.stopSystemAudio();
      // Should saving fail, a recovery finds the exact offset (or no usable system track).
      await this.writeMeta();
      let file = null;
      if (deps.systemAudioAvailable) file = await this.mix(plan);
      if (!file) {
        const bytes = await deps.invoke(COMMANDS.recordingReadSession, { sessionId: this.sessionId });
        file = { bytes: new Uint8Array(bytes), type: 'audio/webm', ext: 'webm' };
      }
      const name = `meeting-${this.sessionId}.${file.ext}`;
      const attachment = await deps.saveAttachment(this.noteId, name, file.bytes, file.type);
      // Discarded only once saved: a failed save leaves the session for recovery.
      await this.logged(COMMANDS.recordingDiscard, { sessionId: this.sessionId });
      await deps.noteSaved(this.noteId, attachment);
      deps.notify('recorder.saved', { name });
    } catch (error) {
      deps.notify('recorder.saveFailed', { error: errorText(error) });
    } finally {
      await this.logged(COMMANDS.recordingSetLive, { live: false });
      this.state = 'idle';
      this.level = 0;
      this.changed();
    }
  }

  async stopSystemAudio() {
    if (!this.capturing) return null;
    const { deps } = this;
    const spans = this.systemSpans();
    let summary = null;
    try {
      summary = await deps.invoke(COMMANDS.screenAudioStop);
    } catch (error) {
      deps.notify('recorder.systemStartFailed', { error: errorText(error) });
    }
    this.capturing = false;
    const plan = planSystemTrack(summary, this.captureStartMs, deps.now());
    this.systemTrack = plan.use ? { offsetMs: plan.offsetMs } : null;
    if (plan.reason === 'late') deps.notify('recorder.systemLate');
    else if (plan.reason === 'noCallbacks') deps.notify('recorder.noCallbacks');
    else if (plan.reason === 'noData') deps.notify('recorder.noSystemData', { status: plan.status, needed: plan.needed });
    const gaps = plan.use ? systemGapNotice(summary) : null;
    if (gaps) deps.notify(gaps.key, gaps.values);
    return { ...plan, ...spans };
  }

  async mix(plan) {
    const args = mixArguments(this.sessionId, plan, plan?.mutedRanges ?? [], plan?.pausedRanges ?? []);
    try {
      const bytes = await this.deps.invoke(COMMANDS.screenAudioMix, args);
      if (bytes && bytes.byteLength > 0) return { bytes: new Uint8Array(bytes), type: 'audio/mp4', ext: 'm4a' };
    } catch (error) {
      this.deps.notify('recorder.mixFailed', { error: errorText(error).slice(0, MAX_ERROR_CHARS) });
    }
    return null;
  }
}
