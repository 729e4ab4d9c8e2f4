// What to do with the computer's sound after the capture stopped, from its summary
// ({ path, first_sample_at_ms, bytes, callbacks, last_status, last_needed, gaps, gap_ms }).
export const LATE_START_LIMIT_MS = 5000;

// Answers { use: true, path, offsetMs } or { use: false, reason, ... } where reason is
// "none" (no summary), "noCallbacks", "noData" (with status and needed) or "late" (the first
// sample lies more than 5 s past the time the capture has run: the clock reading is not usable).
export function planSystemTrack(summary, captureStartMs, nowMs) {
  if (!summary || typeof summary !== 'object') return { use: false, reason: 'none' };
  if (!(Number(summary.bytes) > 0)) {
    if (!(Number(summary.callbacks) > 0)) return { use: false, reason: 'noCallbacks' };
    return { use: false, reason: 'noData', status: summary.last_status, needed: summary.last_needed };
  }
  const offsetMs = Math.round(Number(summary.first_sample_at_ms) - captureStartMs);
  const elapsedMs = nowMs - captureStartMs;
  if (offsetMs - elapsedMs > LATE_START_LIMIT_MS) return { use: false, reason: 'late', offsetMs };
  return { use: true, path: summary.path, offsetMs };
}

// The message for a track with stretches the shell wrote as silence (the output changed or went
// away, or the sound system had nothing), or null without any: { key, values } with the count and
// their length in seconds, rounded up to a tenth.
export function systemGapNotice(summary) {
  const gaps = Number(summary?.gaps);
  if (!(gaps > 0)) return null;
  const seconds = (Math.ceil(Math.max(0, Number(summary.gap_ms) || 0) / 100) / 10).toFixed(1);
  return { key: 'recorder.systemGaps', values: { count: gaps, seconds } };
}

// The arguments of the mix: without a usable system track, the microphone alone. Muted and paused
// spans are [start, end] pairs in seconds from the capture's start.
export function mixArguments(sessionId, plan, mutedPairs, pausedPairs = []) {
  if (plan && plan.use) {
    return { sessionId, systemPath: plan.path, offsetMs: plan.offsetMs, mutedRanges: mutedPairs, pausedRanges: pausedPairs };
  }
  return { sessionId, systemPath: null, offsetMs: 0, mutedRanges: [] };
}

// Microphone constraints: one channel; automatic gain off where the computer's sound can be
// recorded; echo cancellation and noise suppression off while it is recorded (they would eat it).
export function microphoneConstraints(systemAudioAvailable, systemAudioWanted) {
  const audio = { channelCount: 1, echoCancellation: !systemAudioWanted, noiseSuppression: !systemAudioWanted };
  if (systemAudioAvailable) audio.autoGainControl = false;
  return { audio, video: false };
}
