// Stretches of a system-audio capture during which the output was not safe (it played through
// speakers the microphone hears). Offsets are milliseconds from the capture's start.
export class MutedRanges {
  constructor() {
    this.closed = [];
    this.openAt = null;
  }

  // One look at the output: opens a range when it turned unsafe, closes it when safe again.
  // Answers "opened", "closed" or null.
  observe(safe, offsetMs) {
    if (!safe && this.openAt === null) {
      this.openAt = offsetMs;
      return 'opened';
    }
    if (safe && this.openAt !== null) {
      this.closed.push([this.openAt, offsetMs]);
      this.openAt = null;
      return 'closed';
    }
    return null;
  }

  // [start, end] pairs in seconds; a range still open ends at the time elapsed so far.
  toPairs(elapsedMs) {
    const ranges = this.openAt === null ? this.closed : [...this.closed, [this.openAt, elapsedMs]];
    return ranges.map(([start, end]) => [start / 1000, Math.max(start, end) / 1000]);
  }
}

// The output is safe when it reaches headphones: a "headset" answer or the user's confirmation
// of wired headphones, which the output-kind query cannot detect.
export function outputIsSafe(kind, wiredHeadphonesConfirmed) {
  return kind === 'headset' || wiredHeadphonesConfirmed;
}
