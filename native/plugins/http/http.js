// The HTTP service's page module: __HOST__.http.fetch(input, init) sends the request through the
// native client and resolves with a web Response once the whole body has arrived.
(function () {
  'use strict';
  const host = window.__HOST__;
  if (!host) return;

  const NULL_BODY_STATUSES = [101, 103, 204, 205, 304];
  const NORMALISED_METHODS = ['DELETE', 'GET', 'HEAD', 'OPTIONS', 'POST', 'PUT'];
  const TOKEN = /^[!#$%&'*+\-.^_`|~0-9A-Za-z]+$/;
  const REASON_PHRASE = /^[\t\x20-\x7e\x80-\xff]*$/;

  function invoke(command, args) {
    return host.core.invoke('plugin:http|' + command, args);
  }

  function request_method(input, init) {
    let method = init.method !== undefined ? String(init.method) : (input instanceof Request ? input.method : 'GET');
    if (!TOKEN.test(method)) throw new TypeError("'" + method + "' is not a valid HTTP method.");
    const upper = method.toUpperCase();
    return NORMALISED_METHODS.includes(upper) ? upper : method;
  }

  // The user's headers in their own order and spelling. Names that differ only in case are joined
  // into the first one, as a header list would join them. A standalone Headers object checks each
  // name and value and trims values the way fetch does; a Request would drop some names.
  function header_pairs(source) {
    const pairs = [];
    if (source === undefined || source === null) return pairs;
    let entries;
    if (source instanceof Headers) entries = Array.from(source.entries());
    else if (typeof source[Symbol.iterator] === 'function') entries = Array.from(source, (pair) => Array.from(pair));
    else entries = Object.keys(source).map((name) => [name, source[name]]);
    for (const entry of entries) {
      if (entry.length !== 2) throw new TypeError('A header must be a [name, value] pair.');
      const checked = new Headers();
      checked.append(String(entry[0]), String(entry[1]));
      const value = checked.get(String(entry[0]));
      const name = String(entry[0]);
      const same = pairs.find((pair) => pair[0].toLowerCase() === name.toLowerCase());
      if (same) same[1] = same[1] + ', ' + value;
      else pairs.push([name, value]);
    }
    return pairs;
  }

  function has_header(pairs, name) {
    return pairs.some((pair) => pair[0].toLowerCase() === name);
  }

  // The body as bytes, with the Content-Type the body itself implies (FormData, URLSearchParams,
  // text, typed Blob), taken from a Response so that no Request filters the user's headers.
  async function serialise_body(body) {
    const carrier = new Response(body);
    const content_type = carrier.headers.get('content-type');
    return { bytes: new Uint8Array(await carrier.arrayBuffer()), content_type };
  }

  function define(target, name, value) {
    Object.defineProperty(target, name, { value, enumerable: true, configurable: true });
  }

  // WebKit's Response only takes statuses 200-599 and reason phrases without control characters;
  // any other status the service reports is put on the instance after construction.
  function build_response(head, body_bytes, method) {
    const status = head.status;
    const null_body = method === 'HEAD' || NULL_BODY_STATUSES.includes(status);
    const headers = new Headers();
    for (const [name, value] of head.headers) {
      try {
        headers.append(name, value);
      } catch (_) {
        // A header the web platform cannot hold is left out, as a browser's network stack would.
      }
    }
    const constructible = status >= 200 && status <= 599;
    const status_text = REASON_PHRASE.test(head.statusText) ? head.statusText : '';
    const response = new Response(null_body ? null : body_bytes, {
      status: constructible ? status : 200,
      statusText: status_text,
      headers,
    });
    if (!constructible) {
      define(response, 'status', status);
      define(response, 'ok', false);
    }
    if (status_text !== head.statusText) define(response, 'statusText', head.statusText);
    // Keep every received header (Set-Cookie repeats included) even where the response's own
    // header guard would filter some.
    const kept = headers.getSetCookie ? headers.getSetCookie().length : 0;
    const shown = response.headers.getSetCookie ? response.headers.getSetCookie().length : 0;
    if (kept !== shown) define(response, 'headers', headers);
    define(response, 'url', head.url);
    return response;
  }

  async function fetch(input, init) {
    init = init || {};
    const from_request = input instanceof Request;
    const url = new URL(from_request ? input.url : String(input), window.location.href).href;
    const method = request_method(input, init);
    const headers = header_pairs(init.headers !== undefined ? init.headers : (from_request ? input.headers : undefined));

    let body = init.body;
    if (body === undefined && from_request && input.body !== null) body = await input.arrayBuffer();
    if (body === undefined) body = null;
    if (body !== null && (method === 'GET' || method === 'HEAD')) {
      throw new TypeError('Request with GET/HEAD method cannot have body.');
    }
    let data = null;
    if (body !== null) {
      const serialised = await serialise_body(body);
      if (serialised.content_type !== null && !has_header(headers, 'content-type')) {
        headers.push(['Content-Type', serialised.content_type]);
      }
      data = serialised.bytes;  // travels as bytes beside the JSON arguments
    }

    const signal = init.signal || (from_request ? input.signal : null);
    if (signal && signal.aborted) throw signal.reason;

    const rid = await invoke('fetch', {
      clientConfig: {
        method,
        url,
        headers,
        data,
        maxRedirections: init.maxRedirections === undefined ? null : init.maxRedirections,
        connectTimeout: init.connectTimeout === undefined ? null : init.connectTimeout,
        proxy: init.proxy === undefined ? null : init.proxy,
      },
    });
    const abort = () => {
      invoke('fetch_cancel', { rid }).catch(() => {});
    };
    if (signal) {
      signal.addEventListener('abort', abort, { once: true });
      if (signal.aborted) abort();  // aborted while the request was being registered
    }
    try {
      // Both are asked for at once: the service answers the two when the transfer is done, and a
      // body asked for only once the head has crossed would cost one more trip to the host. A
      // failure reaches both; it is reported once, through the head.
      const head_answer = invoke('fetch_send', { rid });
      const body_answer = invoke('fetch_read_body', { rid });
      body_answer.catch(() => {});
      const head = await head_answer;
      const answer = await body_answer;
      const body_bytes = answer instanceof ArrayBuffer ? answer : new Uint8Array(answer);
      if (signal && signal.aborted) throw signal.reason;
      return build_response(head, body_bytes, method);
    } catch (error) {
      if (signal && signal.aborted) throw signal.reason;
      throw error;
    } finally {
      if (signal) signal.removeEventListener('abort', abort);
    }
  }

  Object.defineProperty(host, 'http', {
    value: Object.freeze({ fetch }),
    enumerable: true,
    configurable: false,
    writable: false,
  });
})();
