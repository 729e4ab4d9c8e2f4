// The text of a failure for the user or the log: an error's message, else the thing itself.
export function errorText(error) {
  if (error !== null && typeof error === 'object' && typeof error.message === 'string') return error.message;
  return String(error);
}
