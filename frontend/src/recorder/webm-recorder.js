// The page's recorder: microphone -> AudioWorklet (PCM) -> Opus in WebM (opus-webm.js), handed
// out once per time slice and whenever asked. WebKitGTK's MediaRecorder delivers nothing here,
// hence our own.
import { createOpusWebm, MIME_TYPE, SAMPLE_RATE } from './opus-webm.js';

const WORKLET_URL = '/src/recorder/pcm-worklet.js';

// Opens the audio context inside the user's click: resume() waits for a user gesture.
export function openAudioContext() {
  const context = new AudioContext({ sampleRate: SAMPLE_RATE });
  const resumed = context.resume();
  return { context, resumed };
}

// Starts recording `stream` in `audio` ({ context, resumed }). handlers: onData(bytes) for each
// piece, onLevel(peak 0..1), onError(error). Answers { pause, resume, requestData, stop }.
export async function startWebmRecorder(stream, audio, { timeSliceMs = 5000, onData, onLevel, onError }) {
  const { context } = audio;
  await audio.resumed;
  await context.audioWorklet.addModule(WORKLET_URL);
  const writer = await createOpusWebm(onError);

  const source = context.createMediaStreamSource(stream);
  // The first channel alone, not a mix: WebKit hands a mono microphone over as two channels that
  // a loaded machine lets slip apart by a few hundred samples, and a mix of the two then
  // cancels the voice down to a fraction of its level, or to nothing.
  const tap = new AudioWorkletNode(context, 'quorix-pcm-tap', {
    numberOfInputs: 1, numberOfOutputs: 1, channelCount: 1, channelCountMode: 'explicit',
    channelInterpretation: 'discrete',
  });
  // A silent path to the destination keeps the graph pulling the tap.
  const mute = context.createGain();
  mute.gain.value = 0;
  source.connect(tap);
  tap.connect(mute);
  mute.connect(context.destination);

  let paused = false;
  tap.port.onmessage = ({ data }) => {
    onLevel?.(paused ? 0 : data.peak);
    if (!paused) writer.encode(data.samples);
  };

  const handOut = () => {
    const bytes = writer.take();
    if (bytes.length > 0) onData(bytes);
  };
  const slicer = setInterval(handOut, timeSliceMs);

  let stopped = null;
  return {
    mimeType: MIME_TYPE,
    pause() {
      paused = true;
    },
    resume() {
      paused = false;
    },
    requestData: handOut,
    stop() {
      stopped ??= (async () => {
        clearInterval(slicer);
        tap.port.onmessage = null;
        source.disconnect();
        tap.disconnect();
        stream.getTracks().forEach((track) => track.stop());
        try {
          await writer.finish();
        } finally {
          handOut();
          context.close().catch(() => {});
        }
      })();
      return stopped;
    },
  };
}
