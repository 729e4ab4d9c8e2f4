// One meeting recording per application. The window whose page records (the holder) tells every
// other window about it over the application event "quorix:recording", answers their questions
// and carries out what they ask (pause, resume, stop); the others show it and can stop it. Pure
// logic: the page wires `send` to the framework's emit and hands every message to `receive`.
export const RECORDING_EVENT = 'quorix:recording';
// The holder repeats its state this often; a holder not heard of for STALE_MS is gone (its page
// crashed without a word).
export const ANNOUNCE_MS = 1000;
export const STALE_MS = 5000;
export const CONTROL_ACTIONS = ['pause', 'resume', 'stop'];

// The recording another window holds, as this window shows and controls it.
class RemoteRecording {
  constructor(presence) {
    this.presence = presence;
    this.remote = true;
  }

  update(message, seenAt) {
    this.sessionId = message.sessionId;
    this.noteId = message.noteId;
    this.state = message.state;
    this.level = Number(message.level) || 0;
    this.elapsedAtMessage = Number(message.elapsedMs) || 0;
    this.seenAt = seenAt;
  }

  elapsedMs() {
    const running = this.state === 'recording' ? this.presence.now() - this.seenAt : 0;
    return this.elapsedAtMessage + Math.max(0, running);
  }

  pause() {
    this.presence.control('pause', this);
  }

  resume() {
    this.presence.control('resume', this);
  }

  stop() {
    this.presence.control('stop', this);
    return Promise.resolve();
  }
}

export class RecordingPresence {
  // send(message): to every window; now(): milliseconds; pageId: this page's own mark.
  constructor({ send, now, pageId }) {
    this.send = send;
    this.now = now;
    this.pageId = pageId;
    this.remote = null;
    this.waiters = new Set();
  }

  // The holder's word about its recording (any state; "idle" once it has ended).
  announce(recording) {
    if (!recording || !recording.sessionId) return;
    this.send({
      kind: 'state', from: this.pageId, sessionId: recording.sessionId, noteId: recording.noteId,
      state: recording.state, elapsedMs: recording.elapsedMs(), level: recording.level ?? 0,
    });
  }

  ask() {
    this.send({ kind: 'ask', from: this.pageId });
  }

  control(action, recording) {
    this.send({ kind: 'control', from: this.pageId, action, sessionId: recording.sessionId });
  }

  // A message of another window. `local` is this page's own live recording, or null. Answers the
  // action to carry out on it ("pause", "resume", "stop"), or null.
  receive(message, local) {
    if (!message || typeof message !== 'object' || message.from === this.pageId) return null;
    if (message.kind === 'ask') {
      if (local) this.announce(local);
    } else if (message.kind === 'state' && typeof message.sessionId === 'string') {
      this.heard(message);
    } else if (message.kind === 'control' && local && message.sessionId === local.sessionId &&
               CONTROL_ACTIONS.includes(message.action)) {
      return message.action;
    }
    return null;
  }

  heard(message) {
    if (message.state === 'idle') {
      if (this.remote?.sessionId === message.sessionId) this.remote = null;
      return;
    }
    this.remote ??= new RemoteRecording(this);
    this.remote.update(message, this.now());
    for (const wake of this.waiters) wake(this.remote);
  }

  // The recording another window holds, or null.
  remoteRecording() {
    if (this.remote && this.now() - this.remote.seenAt > STALE_MS) this.remote = null;
    return this.remote;
  }

  // Asks the holder, if there is one: resolves with its recording once heard of, or with null
  // when none answered within `waitMs`.
  findHolder(waitMs, timers = globalThis) {
    const known = this.remoteRecording();
    if (known) return Promise.resolve(known);
    return new Promise((resolve) => {
      const done = (remote) => {
        this.waiters.delete(done);
        timers.clearTimeout(timer);
        resolve(remote);
      };
      const timer = timers.setTimeout(() => done(null), waitMs);
      this.waiters.add(done);
      this.ask();
    });
  }
}
