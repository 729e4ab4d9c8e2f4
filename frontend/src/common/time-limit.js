// A wait with an upper bound: resolves "done" when the promise settles in time (a rejection passes
// through), "timeout" when the time ran out first.
export function withTimeout(promise, ms, setTimer = globalThis.setTimeout, clearTimer = globalThis.clearTimeout) {
  let timer;
  const timeout = new Promise((resolve) => {
    timer = setTimer(() => resolve('timeout'), ms);
  });
  return Promise.race([Promise.resolve(promise).then(() => 'done'), timeout])
    .finally(() => clearTimer(timer));
}
