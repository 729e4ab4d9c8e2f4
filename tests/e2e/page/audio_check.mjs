// Measures the tones in a saved recording. The audio is looked at in windows of a tenth of a
// second: on a loaded machine the sound server's chain to the page may drop out for a moment
// (silence, or a jump in the tone's phase), which then spoils a few windows instead of the
// estimate for the whole recording.
import { execFileSync } from 'node:child_process';

export const RATE = 16000;
// Short enough that a dropout spoils few windows; every test tone fits whole cycles into it.
export const WINDOW = RATE / 10;

export const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)] ?? 0;

// The codec ffprobe finds and the decoded audio as mono samples at RATE.
export function decode(file) {
  const codec = execFileSync('ffprobe', ['-v', 'error', '-select_streams', 'a:0', '-show_entries', 'stream=codec_name',
                                         '-of', 'csv=p=0', file], { encoding: 'utf8' }).trim();
  const pcm = execFileSync('ffmpeg', ['-v', 'error', '-i', file, '-ac', '1', '-ar', String(RATE), '-f', 's16le', '-'],
                           { maxBuffer: 256 * 1024 * 1024 });
  return { codec, samples: new Int16Array(pcm.buffer, pcm.byteOffset, Math.floor(pcm.length / 2)) };
}

// The whole windows of the samples, in order.
export function windows(samples) {
  const found = [];
  for (let at = 0; at + WINDOW <= samples.length; at += WINDOW) found.push(samples.subarray(at, at + WINDOW));
  return found;
}

// The middle half of a list: a recording's start may ramp up and the encoder pads its end.
export const middleHalf = (list) => list.slice(Math.floor(list.length / 4), Math.ceil((list.length * 3) / 4));

// The amplitude of one frequency in the samples (Goertzel), in sample units.
export function amplitude(samples, hz) {
  const coefficient = 2 * Math.cos((2 * Math.PI * hz) / RATE);
  let previous = 0;
  let beforePrevious = 0;
  for (const sample of samples) {
    const current = sample + coefficient * previous - beforePrevious;
    beforePrevious = previous;
    previous = current;
  }
  const power = previous * previous + beforePrevious * beforePrevious - coefficient * previous * beforePrevious;
  return (2 * Math.sqrt(Math.max(0, power))) / samples.length;
}

export function rms(samples) {
  let energy = 0;
  for (const sample of samples) energy += sample * sample;
  return samples.length ? Math.sqrt(energy / samples.length) : 0;
}

// The frequency of a tone from its zero crossings.
export function crossingFrequency(samples) {
  let crossings = 0;
  for (let i = 1; i < samples.length; i++) {
    if ((samples[i - 1] < 0) !== (samples[i] < 0)) crossings += 1;
  }
  return (crossings / 2) * (RATE / samples.length);
}
