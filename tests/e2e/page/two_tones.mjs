// Two tones on the test's PulseAudio server: the microphone is a virtual source over a null sink
// of its own that plays one tone, the default output (what the shell captures as the computer's
// sound) plays another. And the analysis of a recording made from them.
// Needs PULSE_SERVER (scripts/services.sh).
import { execFileSync, spawn } from 'node:child_process';
import path from 'node:path';

export const MIC_HZ = 440;
export const SYSTEM_HZ = 1000;
// Frequencies neither tone (nor the codec's noise around them) should reach.
export const QUIET_HZ = [700, 1700];
const RATE = 16000;
const run = (cmd, args) => execFileSync(cmd, args, { encoding: 'utf8' }).trim();

function toneFile(work, hz) {
  const file = path.join(work, `tone-${hz}.wav`);
  run('ffmpeg', ['-loglevel', 'error', '-y', '-f', 'lavfi', '-i', `sine=frequency=${hz}:duration=600`,
                 '-ac', '2', '-ar', '48000', file]);
  return file;
}

// Starts both tones; answers stop(), which ends the players and unloads the modules.
export function startTwoTones(work) {
  const modules = [];
  const players = [];
  const micSink = `quorix_e2e_mic_sink_${process.pid}`;
  const micSource = `quorix_e2e_mic_${process.pid}`;
  modules.push(run('pactl', ['load-module', 'module-null-sink', `sink_name=${micSink}`, 'rate=48000', 'channels=2']));
  modules.push(run('pactl', ['load-module', 'module-virtual-source', `source_name=${micSource}`,
                             `master=${micSink}.monitor`]));
  run('pactl', ['set-default-source', micSource]);
  players.push(spawn('paplay', ['-d', micSink, toneFile(work, MIC_HZ)], { stdio: 'ignore' }));
  players.push(spawn('paplay', [toneFile(work, SYSTEM_HZ)], { stdio: 'ignore' }));
  return {
    stop() {
      for (const player of players) player.kill();
      for (const module of modules.reverse()) {
        try {
          run('pactl', ['unload-module', module]);
        } catch (error) {
          // Clean-up only: what the test checks has been checked; say what was left behind.
          console.log(`# could not unload module ${module}: ${error.message.split('\n')[0]}`);
        }
      }
    },
  };
}

// The amplitude of one frequency in the samples (Goertzel), in sample units.
function amplitude(samples, hz) {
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

// A tenth of a second: short enough that a dropped block of the capture (a jump in the tone's
// phase) spoils few windows, and each test frequency fits a whole number of cycles into it.
const WINDOW = RATE / 10;
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)] ?? 0;

// Codec, decoded length, and for each frequency the median amplitude of the windows in the middle
// half of the audio (the start may ramp up and the encoder pads the end), with a profile per
// half second to show where a tone went quiet.
export function analyseTones(file) {
  const codec = run('ffprobe', ['-v', 'error', '-select_streams', 'a:0', '-show_entries', 'stream=codec_name',
                                '-of', 'csv=p=0', file]);
  const pcm = execFileSync('ffmpeg', ['-v', 'error', '-i', file, '-ac', '1', '-ar', String(RATE), '-f', 's16le', '-'],
                           { maxBuffer: 256 * 1024 * 1024 });
  const samples = new Int16Array(pcm.buffer, pcm.byteOffset, Math.floor(pcm.length / 2));
  const levels = {};
  const profile = {};
  for (const hz of [MIC_HZ, SYSTEM_HZ, ...QUIET_HZ]) {
    const windows = [];
    for (let at = 0; at + WINDOW <= samples.length; at += WINDOW) windows.push(amplitude(samples.subarray(at, at + WINDOW), hz));
    levels[hz] = Math.round(median(windows.slice(Math.floor(windows.length / 4), Math.ceil((windows.length * 3) / 4))));
    profile[hz] = [];
    for (let at = 0; at < windows.length; at += 5) profile[hz].push(Math.round(median(windows.slice(at, at + 5))));
  }
  const noise = Math.max(...QUIET_HZ.map((hz) => levels[hz]), 1);
  const what = `levels ${JSON.stringify(levels)}; per half second ` +
               JSON.stringify({ [MIC_HZ]: profile[MIC_HZ], [SYSTEM_HZ]: profile[SYSTEM_HZ] });
  return { codec, duration: samples.length / RATE, levels, profile, noise, what,
           holds: (hz) => levels[hz] > 200 && levels[hz] > 10 * noise };
}
