// The page's side of the command bridge. Injected into the top frame before any page script runs;
// the invoke key lives only in this closure, and the native side checks it on every call.
(function () {
  'use strict';
  if (window.top !== window || window.__HOST__) return;
  const handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers['__HOST_MESSAGE_HANDLER__'];
  if (!handler) return;

  const invokeKey = '__HOST_INVOKE_KEY__';
  const post = handler.postMessage.bind(handler);
  const fetchNative = window.fetch.bind(window);
  const origin = window.location.origin;
  const stringify = JSON.stringify;
  const parse = JSON.parse;
  const escapeHeader = window.encodeURIComponent;
  const MARKER = '__bytes__';

  function asBytes(value) {
    if (value instanceof ArrayBuffer) return new Uint8Array(value);
    if (ArrayBuffer.isView(value)) return new Uint8Array(value.buffer, value.byteOffset, value.byteLength);
    return null;
  }

  function isPlain(value) {
    if (value === null || typeof value !== 'object') return false;
    const proto = Object.getPrototypeOf(value);
    return proto === Object.prototype || proto === null;
  }

  // The arguments with their first buffer or typed array replaced by the marker the native side
  // knows, and that buffer's bytes; any further one travels as an array of numbers.
  function withAttachment(args) {
    let found = null;
    const walk = (value, depth) => {
      const bytes = asBytes(value);
      if (bytes) {
        if (found) return Array.from(bytes);
        found = bytes;
        return { [MARKER]: bytes.byteLength };
      }
      if (depth > 16) return value;
      if (Array.isArray(value)) return value.map((item) => walk(item, depth + 1));
      if (isPlain(value)) {
        const out = {};
        for (const name of Object.keys(value)) out[name] = walk(value[name], depth + 1);
        return out;
      }
      return value;
    };
    const carries = (value, depth) => {
      if (asBytes(value)) return true;
      if (depth > 16) return false;
      if (Array.isArray(value)) return value.some((item) => carries(item, depth + 1));
      if (isPlain(value)) return Object.keys(value).some((name) => carries(value[name], depth + 1));
      return false;
    };
    if (!carries(args, 0)) return null;
    const replaced = walk(args, 0);
    return { args: replaced, bytes: found };
  }

  function errorText(error) {
    if (typeof error === 'string') return error;
    if (error && typeof error.message === 'string') return error.message;
    return String(error);
  }

  // The answer of a call made over the scheme: its kind header says how to read the body.
  function readAnswer(response) {
    const kind = response.headers.get('X-Host-Answer');
    if (kind === 'bytes') return response.arrayBuffer();
    if (kind === 'text') return response.text();
    if (kind === 'value') return response.text().then((text) => parse(text).v);
    return response.text().then((text) => { throw text || ('command failed with status ' + response.status); });
  }

  // Bytes go as a POST body: the call itself rides in a header, so no byte is turned into text.
  function invokeWithBytes(call, body) {
    return fetchNative(origin + '/__host__/call', {
      method: 'POST',
      headers: { 'X-Host-Key': invokeKey, 'X-Host-Call': escapeHeader(stringify(call)), 'X-Host-Length': String(body.byteLength) },
      body,
      cache: 'no-store',
    }).then(readAnswer);
  }

  // A bytes or long text answer waits on the native side; it is fetched once by its id.
  function fetchAnswer(id, asText) {
    return fetchNative(origin + '/__host__/answer/' + escapeHeader(id), {
      headers: { 'X-Host-Key': invokeKey },
      cache: 'no-store',
    }).then((response) => (asText && response.ok ? response.text() : readAnswer(response)));
  }

  function invoke(cmd, args = {}, options) {
    void options;
    const command = String(cmd);
    let sent;
    try {
      const whole = Array.isArray(args) ? Uint8Array.from(args) : asBytes(args);
      const attached = whole ? null : withAttachment(args);
      if (whole) sent = invokeWithBytes({ k: invokeKey, c: command }, whole);
      else if (attached) sent = invokeWithBytes({ k: invokeKey, c: command, p: attached.args }, attached.bytes);
      else {
        // The arguments go as JSON text beside the key, which the native side checks first.
        const message = { k: invokeKey, c: command, p: stringify(args === undefined ? {} : args) };
        sent = post(message).then((reply) => {
          const answer = parse(reply);
          if ('u' in answer) return fetchAnswer(answer.u, false);
          if ('t' in answer) return fetchAnswer(answer.t, true);
          return answer.v;
        });
      }
    } catch (e) {
      return Promise.reject(errorText(e));
    }
    return sent.catch((error) => { throw errorText(error); });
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
