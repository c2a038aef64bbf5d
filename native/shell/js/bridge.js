// The page's side of the command bridge. Injected into the top frame before any page script runs;
// the invoke key lives only in this closure, and the native side checks it on every call.
(function () {
  'use strict';
  if (window.top !== window || window.__HOST__) return;
  const handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.__moxel_ipc;
  if (!handler) return;

  const invokeKey = '__MOXEL_INVOKE_KEY__';
  const post = handler.postMessage.bind(handler);
  const stringify = JSON.stringify;
  const parse = JSON.parse;
  const encodeB64 = window.btoa.bind(window);
  const decodeB64 = window.atob.bind(window);

  function asBytes(args) {
    if (args instanceof ArrayBuffer) return new Uint8Array(args);
    if (ArrayBuffer.isView(args)) return new Uint8Array(args.buffer, args.byteOffset, args.byteLength);
    if (Array.isArray(args)) return Uint8Array.from(args);
    return null;
  }

  function bytesToBase64(bytes) {
    let text = '';
    const chunk = 0x8000;
    for (let i = 0; i < bytes.length; i += chunk) {
      text += String.fromCharCode.apply(null, bytes.subarray(i, i + chunk));
    }
    return encodeB64(text);
  }

  function base64ToBuffer(text) {
    if (typeof Uint8Array.fromBase64 === 'function') return Uint8Array.fromBase64(text).buffer;
    const binary = decodeB64(text);
    const bytes = new Uint8Array(binary.length);
    for (let i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i);
    return bytes.buffer;
  }

  function errorText(error) {
    if (typeof error === 'string') return error;
    if (error && typeof error.message === 'string') return error.message;
    return String(error);
  }

  function invoke(cmd, args = {}, options) {
    void options;
    let message;
    try {
      const bytes = asBytes(args);
      message = bytes
        ? stringify({ k: invokeKey, c: String(cmd), b: bytesToBase64(bytes) })
        : stringify({ k: invokeKey, c: String(cmd), p: args === undefined ? {} : args });
    } catch (e) {
      return Promise.reject(errorText(e));
    }
    return post(message).then(
      (reply) => {
        const answer = parse(reply);
        return 'b' in answer ? base64ToBuffer(answer.b) : answer.v;
      },
      (error) => { throw errorText(error); });
  }

  // Events from the native side, fanned out to listeners registered in this page.
  const listeners = new Map();
  function onEvent(event, callback) {
    if (!listeners.has(event)) listeners.set(event, new Set());
    listeners.get(event).add(callback);
    return () => { const set = listeners.get(event); if (set) set.delete(callback); };
  }
  function deliverEvent(event, payload) {
    const set = listeners.get(event);
    if (!set) return;
    for (const callback of Array.from(set)) {
      try { callback({ event, payload }); } catch (e) { console.error(e); }
    }
  }

  const core = Object.freeze({ invoke, __on_event: onEvent, __deliver_event: deliverEvent });
  const host = {};
  Object.defineProperty(host, 'core', { value: core, enumerable: true });
  Object.defineProperty(window, '__HOST__', { value: host, enumerable: false });
})();
