// Sends the recorder's pieces to the store in order, one write at a time, numbering them from 0.
// Empty pieces are skipped. A failed write is reported and not sent again: the next piece goes on.
export class ChunkSender {
  constructor(write, onError = () => {}) {
    this.write = write;
    this.onError = onError;
    this.nextSeq = 0;
    this.tail = Promise.resolve();
  }

  push(bytes) {
    if (!bytes || bytes.length === 0) return this.tail;
    const seq = this.nextSeq++;
    this.tail = this.tail.then(() => this.write(seq, bytes)).catch((error) => this.onError(error, seq));
    return this.tail;
  }

  // Resolves once every piece pushed so far has been written or has failed.
  drain() {
    return this.tail;
  }
}
