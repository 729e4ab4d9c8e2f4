// The page's route to its own server over the local network.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { ADDRS_KEY, BOUND_ID_KEY, lanCandidates, nextWait, probeHealth, resolveLanRoute, scheduleLanRoute } from '../../src/server/lan.js';
import { memoryStorage } from '../../test-support/memory-storage.js';

test('LAN candidates: only the bound server, with address and port, each once', () => {
  const peers = [
    { server_id: 's1', addr: '192.168.1.5', port: 38080 },
    { server_id: 's2', addr: '192.168.1.6', port: 38080 },
    { server_id: 's1', addr: '', port: 38081 },
    { server_id: 's1', addr: '192.168.1.7' },
    { server_id: 's1', addr: '192.168.1.5', port: 38080 },
    null,
    { server_id: 's1', addr: '10.0.0.2', port: 38085 },
  ];
  assert.deepEqual(lanCandidates(peers, 's1'), ['192.168.1.5:38080', '10.0.0.2:38085']);
  assert.deepEqual(lanCandidates(peers, null), []);
  assert.deepEqual(lanCandidates('not a list', 's1'), []);
});

test('LAN schedule: 30 s after a success; doubling after failures up to 10 minutes', () => {
  const waits = [];
  let wait = null;
  for (const ok of [false, false, false, false, false, false, false, true, false]) {
    wait = nextWait(wait, ok);
    waits.push(wait / 1000);
  }
  assert.deepEqual(waits, [60, 120, 240, 480, 600, 600, 600, 30, 60]);
});

test('LAN route: discovered candidates, then saved ones, probed in order; the first with the bound id wins', async () => {
  const storage = memoryStorage({ [BOUND_ID_KEY]: 's1', [ADDRS_KEY]: JSON.stringify(['10.0.0.9:38080', '192.168.1.5:38080']) });
  const probed = [];
  const answers = { '192.168.1.5:38080': 'other', '10.0.0.2:38085': null, '10.0.0.9:38080': 's1' };
  const probe = async (candidate) => { probed.push(candidate); return answers[candidate]; };
  const discovered = [{ server_id: 's1', addr: '192.168.1.5', port: 38080 }, { server_id: 's1', addr: '10.0.0.2', port: 38085 }];
  const route = await resolveLanRoute({ storage, call: async () => discovered, probe });
  assert.equal(route, '10.0.0.9:38080');
  assert.deepEqual(probed, ['192.168.1.5:38080', '10.0.0.2:38085', '10.0.0.9:38080']);
  assert.deepEqual(JSON.parse(storage.map.get(ADDRS_KEY)), ['10.0.0.9:38080', '192.168.1.5:38080', '10.0.0.2:38085']);

  // A failing discovery gives no candidates of its own; the saved ones are still tried, the last
  // route first.
  probed.length = 0;
  answers['10.0.0.9:38080'] = null;
  answers['10.0.0.2:38085'] = 's1';
  const warn = console.warn;
  console.warn = () => {};
  try {
    assert.equal(await resolveLanRoute({ storage, call: async () => { throw new Error('no daemon'); }, probe }), '10.0.0.2:38085');
  } finally {
    console.warn = warn;
  }
  assert.deepEqual(probed, ['10.0.0.9:38080', '192.168.1.5:38080', '10.0.0.2:38085']);
  // Without a bound id there is nothing to look for.
  assert.equal(await resolveLanRoute({ storage: memoryStorage(), call: async () => discovered, probe }), null);
});

test('LAN probe: /health under /api, the server id, null on a time-out, error or odd answer', async () => {
  const seen = [];
  const answering = async (url) => { seen.push(url); return { ok: true, json: async () => ({ server_id: 's1' }) }; };
  assert.equal(await probeHealth('10.0.0.2:38080', answering), 's1');
  assert.deepEqual(seen, ['http://10.0.0.2:38080/api/health']);
  const hanging = (url, { signal }) => new Promise((_, reject) => signal.addEventListener('abort', () => reject(new Error('aborted'))));
  const started = Date.now();
  assert.equal(await probeHealth('10.0.0.3:38080', hanging, 50), null);
  assert.ok(Date.now() - started < 1000);
  assert.equal(await probeHealth('x', async () => ({ ok: false })), null);
  assert.equal(await probeHealth('x', async () => ({ ok: true, json: async () => ({ status: 'ok' }) })), null);
});

test('LAN schedule runs a resolution, then waits as told, and stops', async () => {
  const results = [null, null, '10.0.0.2:38080'];
  const timers = [];
  const reports = [];
  const stop = scheduleLanRoute((route, wait) => reports.push([route, wait]), {
    resolve: async () => results.shift() ?? null,
    setTimer: (fn, ms) => { timers.push({ fn, ms }); return timers.length; },
    clearTimer: () => {},
  });
  for (let i = 0; i < 3; i++) {
    await new Promise((resolve) => setImmediate(resolve));
    if (i < 2) await timers[i].fn();
  }
  assert.deepEqual(reports, [[null, 60000], [null, 120000], ['10.0.0.2:38080', 30000]]);
  assert.deepEqual(timers.map((t) => t.ms), [60000, 120000, 30000]);
  stop();
});
