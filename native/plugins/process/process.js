// __HOST__.process: end or restart the program.
(function () {
  const host = window.__HOST__;
  if (!host) return;
  const call = (cmd, args) => host.core.invoke('plugin:process|' + cmd, args);
  Object.defineProperty(host, 'process', {
    enumerable: true,
    value: Object.freeze({
      exit: (code = 0) => call('exit', { code }),
      relaunch: () => call('restart', {}),
    }),
  });
})();
