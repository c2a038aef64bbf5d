// Module hook: src/tabs.js gets form_stub.mjs in place of the request editor.
const stub_url = new URL('./form_stub.mjs', import.meta.url).href;

export async function resolve(specifier, context, next_resolve) {
  if (specifier === './request_editor.js' && context.parentURL?.endsWith('/src/tabs.js')) {
    return { url: stub_url, shortCircuit: true };
  }
  return next_resolve(specifier, context);
}
