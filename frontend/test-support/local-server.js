// The local server as the page's requests see it: the launch secret, and a fetch that notes every
// request and answers as the given server would.
export const SECRET = `${'a'.repeat(32)}${'b'.repeat(32)}`;

export function fakeServer(answer) {
  const seen = [];
  const fetchImpl = async (url, options = {}) => {
    seen.push({ url, key: new Headers(options.headers).get('X-Quorix-Key'), method: options.method ?? 'GET' });
    const { status = 200, body = [], proof } = answer(url);
    return new Response(JSON.stringify(body), { status, headers: proof ? { 'X-Quorix-Proof': proof } : {} });
  };
  return { seen, fetchImpl };
}
