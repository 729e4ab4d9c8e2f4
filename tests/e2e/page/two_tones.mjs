// Two tones on the test's PulseAudio server: the microphone is a virtual source over a null sink
// of its own that plays one tone, the default output (what the shell captures as the computer's
// sound) plays another. And the analysis of a recording made from them.
// Needs PULSE_SERVER (scripts/services.sh).
import { amplitude, decode, median, middleHalf, RATE, windows } from './audio_check.mjs';
import { addMicrophone, playTone } from './microphone.mjs';

export const MIC_HZ = 440;
export const SYSTEM_HZ = 1000;
// Frequencies neither tone (nor the codec's noise around them) should reach.
export const QUIET_HZ = [700, 1700];

// Starts both tones; answers stop(), which ends the players and removes the microphone.
export function startTwoTones(work) {
  const microphone = addMicrophone();
  const players = [playTone(work, MIC_HZ, microphone.sink), playTone(work, SYSTEM_HZ)];
  return {
    stop() {
      for (const player of players) player.kill();
      microphone.remove();
    },
  };
}

// Codec, decoded length, and for each frequency the median amplitude of the windows in the middle
// half of the audio (the start may ramp up and the encoder pads the end), with a profile per
// half second to show where a tone went quiet.
export function analyseTones(file) {
  const { codec, samples } = decode(file);
  const levels = {};
  const profile = {};
  for (const hz of [MIC_HZ, SYSTEM_HZ, ...QUIET_HZ]) {
    const amplitudes = windows(samples).map((window) => amplitude(window, hz));
    levels[hz] = Math.round(median(middleHalf(amplitudes)));
    profile[hz] = [];
    for (let at = 0; at < amplitudes.length; at += 5) profile[hz].push(Math.round(median(amplitudes.slice(at, at + 5))));
  }
  const noise = Math.max(...QUIET_HZ.map((hz) => levels[hz]), 1);
  const what = `levels ${JSON.stringify(levels)}; per half second ` +
               JSON.stringify({ [MIC_HZ]: profile[MIC_HZ], [SYSTEM_HZ]: profile[SYSTEM_HZ] });
  return { codec, duration: samples.length / RATE, levels, profile, noise, what,
           holds: (hz) => levels[hz] > 200 && levels[hz] > 10 * noise };
}
