// The page's recorder: microphone -> AudioWorklet (PCM) -> WebCodecs AudioEncoder (Opus,
// 96 kbit/s) -> an append-only WebM muxer. Every byte the muxer writes lands at the end, so the
// pieces handed out every time slice concatenate to one WebM stream ("audio/webm;codecs=opus").
// WebKitGTK's MediaRecorder delivers nothing here, hence our own.
import {
  AppendOnlyStreamTarget, EncodedAudioPacketSource, EncodedPacket, Output, WebMOutputFormat,
} from '/vendor/mediabunny.mjs';

export const MIME_TYPE = 'audio/webm;codecs=opus';
export const SAMPLE_RATE = 48000;
export const BITRATE = 96000;
const WORKLET_URL = '/src/recorder/pcm-worklet.js';

// Opens the audio context inside the user's click: resume() waits for a user gesture.
export function openAudioContext() {
  const context = new AudioContext({ sampleRate: SAMPLE_RATE });
  const resumed = context.resume();
  return { context, resumed };
}

function concat(pieces) {
  const size = pieces.reduce((sum, piece) => sum + piece.length, 0);
  const out = new Uint8Array(size);
  let at = 0;
  for (const piece of pieces) {
    out.set(piece, at);
    at += piece.length;
  }
  return out;
}

// Starts recording `stream` in `audio` ({ context, resumed }). handlers: onData(bytes) for each
// piece, onLevel(peak 0..1), onError(error). Answers { pause, resume, requestData, stop }.
export async function startWebmRecorder(stream, audio, { timeSliceMs = 5000, onData, onLevel, onError }) {
  const { context } = audio;
  await audio.resumed;
  await context.audioWorklet.addModule(WORKLET_URL);

  let pending = [];
  let failure = null;
  const fail = (error) => {
    if (failure) return;
    failure = error;
    onError?.(error);
  };

  const target = new AppendOnlyStreamTarget(new WritableStream({
    write(bytes) {
      pending.push(new Uint8Array(bytes));
    },
  }));
  const output = new Output({ format: new WebMOutputFormat({ appendOnly: true }), target });
  // Our own encoder feeding encoded packets: mediabunny's own encoder wrapper blocks WebKitGTK's
  // main thread on its first sample.
  const packets = new EncodedAudioPacketSource('opus');
  output.addAudioTrack(packets);
  await output.start();

  let muxed = Promise.resolve();
  const encoder = new AudioEncoder({
    output: (chunk, meta) => {
      const packet = EncodedPacket.fromEncodedChunk(chunk);
      muxed = muxed.then(() => packets.add(packet, meta)).catch(fail);
    },
    error: fail,
  });
  const config = { codec: 'opus', sampleRate: SAMPLE_RATE, numberOfChannels: 1, bitrate: BITRATE };
  const support = await AudioEncoder.isConfigSupported(config);
  if (!support.supported) throw new Error('Opus encoding is not supported');
  encoder.configure(config);

  const source = context.createMediaStreamSource(stream);
  const tap = new AudioWorkletNode(context, 'quorix-pcm-tap', {
    numberOfInputs: 1, numberOfOutputs: 1, channelCount: 1, channelCountMode: 'explicit',
  });
  // A silent path to the destination keeps the graph pulling the tap.
  const mute = context.createGain();
  mute.gain.value = 0;
  source.connect(tap);
  tap.connect(mute);
  mute.connect(context.destination);

  let paused = false;
  let framesEncoded = 0;
  tap.port.onmessage = ({ data }) => {
    onLevel?.(paused ? 0 : data.peak);
    if (paused || failure || encoder.state !== 'configured') return;
    // Timestamps count recorded frames only, so a pause leaves no gap in the stream.
    const frame = new AudioData({
      format: 'f32-planar', sampleRate: SAMPLE_RATE, numberOfFrames: data.samples.length,
      numberOfChannels: 1, timestamp: Math.round((framesEncoded * 1e6) / SAMPLE_RATE), data: data.samples,
    });
    framesEncoded += data.samples.length;
    try {
      encoder.encode(frame);
    } catch (error) {
      fail(error);
    } finally {
      frame.close();
    }
  };

  const handOut = () => {
    if (pending.length === 0) return;
    const bytes = concat(pending);
    pending = [];
    onData(bytes);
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
          if (encoder.state === 'configured') await encoder.flush();
          await muxed;
          packets.close();
          await output.finalize();
        } finally {
          if (encoder.state !== 'closed') encoder.close();
          handOut();
          context.close().catch(() => {});
        }
        if (failure) throw failure;
      })();
      return stopped;
    },
  };
}
