// The recovery offer for a note from the shell's listing of sessions left on disk: the first
// entry of this note that is not the recording running now. A missing duration counts as 0, a
// missing start as now minus the duration.
export function recoveryOffer(listing, noteId, runningSessionId, nowMs) {
  if (!Array.isArray(listing)) return null;
  const entry = listing.find((item) => item && item.noteId === noteId && noteId != null &&
                                      item.sessionId !== runningSessionId);
  if (!entry) return null;
  const durationMs = Number.isFinite(entry.durationMs) ? entry.durationMs : 0;
  const startedAt = Number.isFinite(entry.startedAt) ? entry.startedAt : nowMs - durationMs;
  return { sessionId: entry.sessionId, durationMs, startedAt };
}

// "m:ss", or "h:mm:ss" from an hour on.
export function formatDuration(ms) {
  const total = Math.max(0, Math.floor(ms / 1000));
  const h = Math.floor(total / 3600);
  const m = Math.floor((total % 3600) / 60);
  const s = String(total % 60).padStart(2, '0');
  return h > 0 ? `${h}:${String(m).padStart(2, '0')}:${s}` : `${m}:${s}`;
}
