// When a request to the local server is worth sending again, and after how long.

// Failures worth trying again: no answer at all, or the server could not store it for now
// (a full disk, an internal error, overload). A refused request (bad input, too large) is not.
export function isRetryable(error) {
  const status = error?.status;
  return status === undefined || status === 408 || status === 429 || status >= 500;
}

// 1, 2, 4 … seconds, at most 30.
export const retryDelayMs = (attempt) => Math.min(30000, 1000 * 2 ** Math.min(attempt, 5));

// After a failed read, the wait before reading again, or null: a server that gave no answer is
// waited for until the shell says it is there (see status.js), and one that refused the request
// for good is not asked again.
export function askAgainInMs(error, failures) {
  if (error?.status === undefined || !isRetryable(error)) return null;
  return retryDelayMs(failures);
}
