'use strict';
// A failure whose text may reach the client (a 4xx answer); any other error is logged and answered
// generically, so no path or stack ever leaves the server.
class HttpError extends Error {
  constructor(status, message) {
    super(message);
    this.status = status;
  }
}

module.exports = { HttpError };
