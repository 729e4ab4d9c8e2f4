// Runs the last call once the calls stop for a while; flush() runs a pending call at once.
export function debounced(run, waitMs, timers = globalThis) {
  let timer = null;
  let pending = false;
  const fire = () => {
    timer = null;
    if (!pending) return undefined;
    pending = false;
    return run();
  };
  const call = () => {
    pending = true;
    if (timer !== null) timers.clearTimeout(timer);
    timer = timers.setTimeout(fire, waitMs);
  };
  call.flush = () => {
    if (timer !== null) timers.clearTimeout(timer);
    return fire();
  };
  call.pending = () => pending;
  return call;
}
