import { mixArguments } from './system-track.js';

// The recovery offer for a note from the shell's listing of sessions left on disk: the first
// entry of this note that is not a recording running now (`running`: one session id or a list).
// A missing duration counts as 0, a missing start as now minus the duration. The session's
// system track comes along when the listing describes one.
export function recoveryOffer(listing, noteId, running, nowMs) {
  if (!Array.isArray(listing)) return null;
  const live = new Set([running].flat().filter(Boolean));
  const entry = listing.find((item) => item && item.noteId === noteId && noteId != null &&
                                      !live.has(item.sessionId));
  if (!entry) return null;
  const durationMs = Number.isFinite(entry.durationMs) ? entry.durationMs : 0;
  const startedAt = Number.isFinite(entry.startedAt) ? entry.startedAt : nowMs - durationMs;
  return { sessionId: entry.sessionId, durationMs, startedAt, system: systemTrackOf(entry) };
}

const isPairList = (value) => Array.isArray(value) &&
  value.every((pair) => Array.isArray(pair) && pair.length === 2 && pair.every(Number.isFinite));

// { path, offsetMs, mutedRanges, pausedRanges } of a listing entry, or null (none, or malformed).
function systemTrackOf(entry) {
  const system = entry.system;
  if (!system || typeof system.path !== 'string' || system.path === '' || !Number.isInteger(system.offsetMs)) return null;
  const mutedRanges = system.mutedRanges ?? [];
  const pausedRanges = system.pausedRanges ?? [];
  if (!isPairList(mutedRanges) || !isPairList(pausedRanges)) return null;
  return { path: system.path, offsetMs: system.offsetMs, mutedRanges, pausedRanges };
}

// The mix of a recovered session: as a stopped recording's, with the system track it kept, or
// the microphone alone (old sessions, and those without the computer's sound).
export function recoveryMixArguments(offer) {
  const { system } = offer;
  const plan = system ? { use: true, path: system.path, offsetMs: system.offsetMs } : null;
  return mixArguments(offer.sessionId, plan, system?.mutedRanges ?? [], system?.pausedRanges ?? []);
}

// "m:ss", or "h:mm:ss" from an hour on.
export function formatDuration(ms) {
  const total = Math.max(0, Math.floor(ms / 1000));
  const h = Math.floor(total / 3600);
  const m = Math.floor((total % 3600) / 60);
  const s = String(total % 60).padStart(2, '0');
  return h > 0 ? `${h}:${String(m).padStart(2, '0')}:${s}` : `${m}:${s}`;
}
