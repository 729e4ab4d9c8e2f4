'use strict';
// Request bodies that must be whole before they are read (a note's JSON) are held in memory, so
// all of them together share one budget: a client that starts many large bodies and never ends
// them cannot make the server hold more than that. Past the budget the request is answered 503;
// what a request held is given back when it ends, fails or its client goes away.
const { followBody } = require('./body-events');
const { HttpError } = require('./http-error');

const MAX_NOTE_BYTES = 8 * 1024 * 1024;
// Four whole notes at once.
const HELD_BODIES_BYTES = 4 * MAX_NOTE_BYTES;

class BodyBudget {
  constructor(limit) {
    this.limit = limit;
    this.held = 0;
  }

  take(bytes) {
    if (this.held + bytes > this.limit) return false;
    this.held += bytes;
    return true;
  }

  give(bytes) {
    this.held -= bytes;
  }
}

const shared = new BodyBudget(HELD_BODIES_BYTES);

// The request's body parsed as JSON (an empty body is {}). 413 past `limit`, 503 when the shared
// budget is spent, 400 for text that is not JSON or a client that went away.
function readJson(req, { limit = MAX_NOTE_BYTES, budget = shared } = {}) {
  let chunks = [];
  let size = 0;
  return followBody(req, {
    onData(chunk, done) {
      if (size + chunk.length > limit) return done.reject(new HttpError(413, 'note too large'));
      if (!budget.take(chunk.length)) {
        return done.reject(new HttpError(503, 'server busy: too many notes are being received; try again'));
      }
      size += chunk.length;
      chunks.push(chunk);
    },
    onEnd(done) {
      try {
        done.resolve(JSON.parse(Buffer.concat(chunks).toString('utf8') || '{}'));
      } catch {
        done.reject(new HttpError(400, 'invalid JSON'));
      }
    },
    onGone: (done) => done.reject(new HttpError(400, 'request interrupted')),
  }).finally(() => {
    budget.give(size);
    chunks = [];
  });
}

module.exports = { BodyBudget, HELD_BODIES_BYTES, MAX_NOTE_BYTES, readJson };
