// A recording's session id: "rec_" and the 32 hex digits of a random UUID, or, without a UUID
// source, "rec_" with the time in milliseconds, "_" and a random number.
export function newSessionId(source = globalThis.crypto, now = Date.now, random = Math.random) {
  if (source && typeof source.randomUUID === 'function') {
    return `rec_${source.randomUUID().replace(/-/g, '')}`;
  }
  return `rec_${now()}_${Math.floor(random() * 1e9)}`;
}
