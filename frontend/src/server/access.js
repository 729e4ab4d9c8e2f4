// The local server of this launch. Its address and secret come from the shell on request and are
// kept in memory only: nothing saved by an earlier run is trusted, and when the shell started no
// server there is no address at all. The secret's first half is the key sent with every request;
// its second half is what the server answers with, so a program that took the server's port (and
// saw the key) still cannot pass for it.
import { t } from '../i18n/i18n.js';
import { invoke } from '../shell/bridge.js';
import { COMMANDS } from '../shell/commands.js';

export const KEY_HEADER = 'X-Quorix-Key';
export const PROOF_HEADER = 'X-Quorix-Proof';

// {base, secret} from the shell -> {base: origin + "/api", key, proof}.
export function accessFrom(answer) {
  const secret = answer?.secret;
  if (typeof answer?.base !== 'string' || typeof secret !== 'string' || !/^[0-9a-f]{64}$/.test(secret))
    throw new Error(t('server.missing'));
  return { base: `${answer.base.replace(/\/+$/, '')}/api`, key: secret.slice(0, 32), proof: secret.slice(32) };
}

export class NotOurServer extends Error {}

// A fetch that sends the key and accepts only an answer that carries the proof.
export async function fetchLocal(access, url, options = {}, fetchImpl = globalThis.fetch) {
  const headers = new Headers(options.headers);
  headers.set(KEY_HEADER, access.key);
  const response = await fetchImpl(url, { ...options, headers });
  if (response.headers.get(PROOF_HEADER) !== access.proof) {
    throw new NotOurServer(t('server.notOurs', { host: new URL(url).host }));
  }
  return response;
}

let asked = null;

// The access of this launch, asked once and then kept; a failed answer is asked again next time.
export function serverAccess(call = invoke) {
  if (asked === null) {
    asked = call(COMMANDS.getServerAccess).then(accessFrom);
    asked.catch(() => { asked = null; });
  }
  return asked;
}

// The server was started again (after a failed move of the data folder): ask anew.
export function forgetServerAccess() {
  asked = null;
}
