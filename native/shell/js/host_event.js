// __HOST__.event: listen to events from native code and emit events that come back to the page.
(function () {
  const host = window.__HOST__;
  if (!host) return;
  const call = (cmd, args) => host.core.invoke('plugin:event|' + cmd, args);
  let nextHandler = 1;

  async function listen(event, callback) {
    const handler = nextHandler++;
    let id = null;
    const off = host.core.__on_event(event, (delivered) => callback({ event, id, payload: delivered.payload }));
    try {
      id = await call('listen', { event, handler });
    } catch (error) {
      off();
      throw error;
    }
    let done = false;
    return () => {
      if (done) return;
      done = true;
      off();
      call('unlisten', { event, eventId: id }).catch(() => {});
    };
  }

  async function once(event, callback) {
    let unlisten = null;
    let fired = false;
    unlisten = await listen(event, (e) => {
      if (fired) return;
      fired = true;
      if (unlisten) unlisten();
      callback(e);
    });
    if (fired) unlisten();
    return unlisten;
  }

  Object.defineProperty(host, 'event', {
    enumerable: true,
    value: Object.freeze({
      listen,
      once,
      emit: (event, payload) => call('emit', { event, payload }),
      emitTo: (target, event, payload) => call('emit_to', { target, event, payload }),
    }),
  });
})();
