// The framework's page object with the shell behind it faked: each command's answer (an Error
// rejects), the calls made, the listeners registered and the events emitted.
export function fakeBridge(answers = {}) {
  const calls = [];
  const handlers = new Map();
  let nextId = 1;
  const bridge = { calls, handlers, answers, emitted: [], onEmit: null };
  globalThis.__QUORIX_IPC__ = {
    invoke: async (name, args) => {
      calls.push([name, args]);
      const answer = bridge.answers[name];
      if (answer instanceof Error) throw answer;
      return answer ?? null;
    },
    listen: (event, handler) => {
      handlers.set(nextId, { event, handler });
      return nextId++;
    },
    unlisten: (id) => handlers.delete(id),
    // The other windows' pages are not here: what is emitted is kept (and may be answered).
    emit: async (event, payload) => {
      bridge.emitted.push([event, payload]);
      bridge.onEmit?.(event, payload);
    },
  };
  bridge.dispatch = async (event, payload = null) => {
    for (const listener of [...handlers.values()]) if (listener.event === event) await listener.handler({ event, payload });
  };
  return bridge;
}
