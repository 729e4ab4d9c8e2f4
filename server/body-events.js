'use strict';
// A request body followed until the first of its events decides the outcome: the handlers get
// `done`, whose resolve and reject settle the promise once and stop every listener with it.
// A client that goes away before the body is complete ends it with `onGone`.
function followBody(req, { onData, onEnd, onGone }) {
  return new Promise((resolve, reject) => {
    const done = {
      settled: false,
      resolve: (value) => finish(resolve, value),
      reject: (error) => finish(reject, error),
    };
    const listeners = {
      data: (chunk) => onData(chunk, done),
      end: () => onEnd(done),
      error: () => onGone(done),
      close: () => onGone(done),
    };
    function finish(settle, value) {
      if (done.settled) return;
      done.settled = true;
      for (const [event, listener] of Object.entries(listeners)) req.off(event, listener);
      settle(value);
    }
    for (const [event, listener] of Object.entries(listeners)) req.on(event, listener);
  });
}

module.exports = { followBody };
