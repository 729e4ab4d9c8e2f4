// Mono PCM -> WebCodecs AudioEncoder (Opus, 96 kbit/s) -> an append-only WebM muxer. Every byte
// the muxer writes lands at the end, so the pieces taken out one after the other concatenate to
// one WebM stream ("audio/webm;codecs=opus").
import {
  AppendOnlyStreamTarget, EncodedAudioPacketSource, EncodedPacket, Output, WebMOutputFormat,
} from '/vendor/mediabunny.mjs';

export const MIME_TYPE = 'audio/webm;codecs=opus';
export const SAMPLE_RATE = 48000;
export const BITRATE = 96000;

function concat(pieces) {
  const out = new Uint8Array(pieces.reduce((sum, piece) => sum + piece.length, 0));
  let at = 0;
  for (const piece of pieces) {
    out.set(piece, at);
    at += piece.length;
  }
  return out;
}

// Answers { encode(samples), take(), finish() }; onError gets the first failure of the encoder
// or the muxer, after which encode() drops its input.
export async function createOpusWebm(onError = () => {}) {
  let pending = [];
  let failure = null;
  const fail = (error) => {
    if (failure) return;
    failure = error;
    onError(error);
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
  if (!(await AudioEncoder.isConfigSupported(config)).supported) throw new Error('Opus encoding is not supported');
  encoder.configure(config);

  let framesEncoded = 0;
  return {
    encode(samples) {
      if (failure || encoder.state !== 'configured') return;
      // Timestamps count encoded frames only, so a pause leaves no gap in the stream.
      const frame = new AudioData({
        format: 'f32-planar', sampleRate: SAMPLE_RATE, numberOfFrames: samples.length, numberOfChannels: 1,
        timestamp: Math.round((framesEncoded * 1e6) / SAMPLE_RATE), data: samples,
      });
      framesEncoded += samples.length;
      try {
        encoder.encode(frame);
      } catch (error) {
        fail(error);
      } finally {
        frame.close();
      }
    },
    // The bytes written since the last take (possibly none).
    take() {
      const bytes = concat(pending);
      pending = [];
      return bytes;
    },
    // Writes what the encoder and muxer still hold; take() then gives the stream's last bytes.
    async finish() {
      try {
        if (encoder.state === 'configured') await encoder.flush();
        await muxed;
        packets.close();
        await output.finalize();
      } finally {
        if (encoder.state !== 'closed') encoder.close();
      }
      if (failure) throw failure;
    },
  };
}
