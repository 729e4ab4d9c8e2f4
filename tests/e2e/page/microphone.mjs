// A microphone of the test's own on the private PulseAudio server (scripts/services.sh): what is
// played into its null sink, and nothing else, reaches the page. Tones to play into it, or into
// the default output, which the shell captures as the computer's own sound.
import { execFileSync, spawn } from 'node:child_process';
import path from 'node:path';

// Bounded: a sound server that stopped answering fails the step instead of holding the test.
const run = (cmd, args) => execFileSync(cmd, args, { encoding: 'utf8', timeout: 30000 }).trim();

// Made the default source. Answers the name of its sink and a function that removes it again.
export function addMicrophone() {
  const sink = `quorix_e2e_mic_sink_${process.pid}`;
  const source = `quorix_e2e_mic_${process.pid}`;
  // Without rewinds: a sink that rewinds holds its monitor's first buffer back, and each recording
  // would start with one or two seconds of silence.
  const modules = [run('pactl', ['load-module', 'module-null-sink', `sink_name=${sink}`, 'rate=48000', 'channels=2', 'norewinds=1'])];
  // WebKit lists no monitor as a microphone: a virtual source over the sink's monitor is one.
  modules.push(run('pactl', ['load-module', 'module-virtual-source', `source_name=${source}`, `master=${sink}.monitor`]));
  run('pactl', ['set-default-source', source]);
  const remove = () => {
    for (const module of modules.reverse()) {
      try {
        run('pactl', ['unload-module', module]);
      } catch (error) {
        // Clean-up only: what the test checks has been checked; say what was left behind.
        console.log(`# could not unload module ${module}: ${error.message.split('\n')[0]}`);
      }
    }
  };
  return { sink, remove };
}

// Plays a sine tone for ten minutes into `sink` (the default output when none is named), from a
// file made in `dir`; with `inverted`, the second channel carries the first one upside down.
// Answers the player's process.
export function playTone(dir, hz, sink, { inverted = false } = {}) {
  const file = path.join(dir, `tone-${hz}${inverted ? '-inverted' : ''}.wav`);
  const channels = inverted ? ['-af', 'pan=stereo|c0=c0|c1=-1*c0'] : ['-ac', '2'];
  run('ffmpeg', ['-loglevel', 'error', '-y', '-f', 'lavfi', '-i', `sine=frequency=${hz}:duration=600`,
                 ...channels, '-ar', '48000', file]);
  return spawn('paplay', [...(sink ? ['-d', sink] : []), file], { stdio: 'ignore' });
}
