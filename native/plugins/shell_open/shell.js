// __HOST__.shell: open web, mail and telephone addresses in the desktop's handler. Links that
// would open a new browsing context (target "_blank") go there too instead of into the page.
(function () {
  const host = window.__HOST__;
  if (!host) return;
  const open = (path) => host.core.invoke('plugin:shell|open', { path: String(path) });
  Object.defineProperty(host, 'shell', { enumerable: true, value: Object.freeze({ open }) });

  const opens = (href) => /^(https?:\/\/|mailto:|tel:)/i.test(href);
  const onClick = (event) => {
    const link = event.target instanceof Element ? event.target.closest('a') : null;
    if (!link || link.target !== '_blank') return;
    const href = link.href;
    if (!href || !opens(href)) return;
    event.preventDefault();
    open(href).catch((error) => console.error('shell open failed:', error));
  };
  const attach = () => document.body && document.body.addEventListener('click', onClick);
  if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', attach, { once: true });
  else attach();
})();
