// __HOST__.websocket: client connections; messages arrive as the event "websocket://<id>".
(function () {
  const host = window.__HOST__;
  if (!host) return;
  const call = (cmd, args) => host.core.invoke('plugin:websocket|' + cmd, args);

  async function connect(url, config) {
    const listeners = new Set();
    const id = await call('connect', { url: String(url), config });
    const unlisten = await host.event.listen('websocket://' + id, (event) => {
      for (const listener of listeners) listener(event.payload);
      if (event.payload && event.payload.type === 'Close') unlisten();
    });
    const send = (message) => {
      const m = typeof message === 'string' ? { type: 'Text', data: message }
        : message instanceof Uint8Array || Array.isArray(message) ? { type: 'Binary', data: Array.from(message) }
        : message;
      return call('send', { id, message: m });
    };
    return Object.freeze({
      id,
      addListener: (cb) => {
        listeners.add(cb);
        return () => listeners.delete(cb);
      },
      send,
      disconnect: () => send({ type: 'Close', data: { code: 1000, reason: 'Disconnected by client' } }),
    });
  }

  Object.defineProperty(host, 'websocket', { enumerable: true, value: Object.freeze({ connect }) });
})();
