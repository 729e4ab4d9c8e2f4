// A server's announcement made without avahi: answers mDNS queries for one instance of
// "_quorix._tcp.local" with the multicast-dns package. SIGTERM sends a goodbye (TTL 0) first;
// SIGKILL leaves the records to expire. Usage: node mdns_peer.mjs NAME PORT TTL [TXT...]
import mdnsFactory from 'multicast-dns';

const [name, port, ttlText, ...txt] = process.argv.slice(2);
const ttl = Number(ttlText);
const type = '_quorix._tcp.local';
const instance = `${name}.${type}`;
const host = `${name.replace(/[^A-Za-z0-9-]/g, '-')}-host.local`;

// Loopback is the only interface of the test's namespace, and it has no route to elsewhere.
const mdns = mdnsFactory({ interface: '127.0.0.1', bind: '0.0.0.0', loopback: true });

function records(seconds) {
  return {
    answers: [{ name: type, type: 'PTR', ttl: seconds, data: instance }],
    additionals: [
      { name: instance, type: 'SRV', ttl: seconds, flush: true, data: { port: Number(port), target: host } },
      { name: instance, type: 'TXT', ttl: seconds, flush: true, data: txt },
      { name: host, type: 'A', ttl: seconds, flush: true, data: '127.0.0.1' },
    ],
  };
}

const asked = new Set([type, instance, host].map((n) => n.toLowerCase()));
mdns.on('query', (query) => {
  if (query.questions.some((q) => asked.has(q.name.toLowerCase()))) mdns.respond(records(ttl));
});
mdns.on('error', (error) => {
  console.error(`mdns_peer: ${error.message}`);
  process.exit(1);
});

mdns.respond(records(ttl));
setTimeout(() => mdns.respond(records(ttl)), 1000);

process.on('SIGTERM', () => {
  mdns.respond(records(0), () => mdns.destroy(() => process.exit(0)));
});
