'use strict';
// A failure whose text may reach the client (a 4xx answer); any other error is logged and answered
// generically, so no path or stack ever leaves the server.
class HttpError extends Error {
  constructor(status, message) {
    super(message);
    this.status = status;
  }
}

// A full disk is the user's to mend, so it is said as it is: from a file write (ENOSPC) or from
// SQLite, which says "database or disk is full" for the same cause.
function isDiskFull(error) {
  return error?.code === 'ENOSPC' || error?.code === 'SQLITE_FULL';
}

// The status and text a failed request is answered with.
function errorAnswer(error) {
  if (error instanceof HttpError) return { status: error.status, message: error.message };
  if (isDiskFull(error)) return { status: 507, message: 'No space left on device' };
  return { status: 500, message: 'internal error' };
}

module.exports = { HttpError, errorAnswer };
