// Audio thread: hands the microphone's PCM (first channel) to the page in blocks of 20 ms at
// 48 kHz, each with its peak level.
const BLOCK_FRAMES = 960;

class PcmTap extends AudioWorkletProcessor {
  constructor() {
    super();
    this.block = new Float32Array(BLOCK_FRAMES);
    this.filled = 0;
    this.peak = 0;
  }

  process(inputs) {
    const channel = inputs[0] && inputs[0][0];
    if (!channel) return true;
    let offset = 0;
    while (offset < channel.length) {
      const n = Math.min(channel.length - offset, BLOCK_FRAMES - this.filled);
      for (let i = 0; i < n; i++) {
        const sample = channel[offset + i];
        this.block[this.filled + i] = sample;
        const magnitude = sample < 0 ? -sample : sample;
        if (magnitude > this.peak) this.peak = magnitude;
      }
      this.filled += n;
      offset += n;
      if (this.filled === BLOCK_FRAMES) {
        this.port.postMessage({ samples: this.block, peak: this.peak }, [this.block.buffer]);
        this.block = new Float32Array(BLOCK_FRAMES);
        this.filled = 0;
        this.peak = 0;
      }
    }
    return true;
  }
}

registerProcessor('quorix-pcm-tap', PcmTap);
