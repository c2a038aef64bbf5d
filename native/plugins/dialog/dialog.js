// __HOST__.dialog: native file choosers and message boxes; also stands in for window.alert and
// window.confirm, which would otherwise block the page.
(function () {
  const host = window.__HOST__;
  if (!host) return;
  const call = (cmd, args) => host.core.invoke('plugin:dialog|' + cmd, args);
  const messageArgs = (message, options) => {
    const o = typeof options === 'string' ? { title: options } : options || {};
    return { message: String(message), title: o.title, kind: o.kind, okLabel: o.okLabel, cancelLabel: o.cancelLabel };
  };

  const dialog = Object.freeze({
    open: (options = {}) => call('open', { options }),
    save: (options = {}) => call('save', { options }),
    message: (message, options) => call('message', messageArgs(message, options)),
    ask: (message, options) => call('ask', messageArgs(message, options)),
    confirm: (message, options) => call('confirm', messageArgs(message, options)),
  });
  Object.defineProperty(host, 'dialog', { value: dialog, enumerable: true });

  // alert shows the box and returns at once; confirm returns a promise of the answer.
  window.alert = (message) => {
    dialog.message(message === undefined ? '' : message).catch(() => {});
  };
  window.confirm = (message) => dialog.confirm(message === undefined ? '' : message);
})();
