// The one shared object of the front end: the window shell's operations that the page uses,
// and the state of the open tabs. Every capture reads through optional links, so a page
// without the shell (or without one of its modules) still starts; a missing operation fails
// only where it is used.
const host = globalThis.__HOST__;

export const app = {
  fetch: host?.http?.fetch,
  readTextFile: host?.fs?.readTextFile,
  readFile: host?.fs?.readFile,
  writeTextFile: host?.fs?.writeTextFile,
  fileExists: host?.fs?.exists,
  rename: host?.fs?.rename,
  readDir: host?.fs?.readDir,
  open_dialog: host?.dialog?.open,
  clipboard: host?.clipboardManager,
  process: host?.process,
  // Events from the shell: the window's close request is answered by the page (frame.js).
  listen: host?.event?.listen,
  emit: host?.event?.emit,
  // Issued at once over the command bridge; awaited later, when the User-Agent is built.
  version: host?.app?.getVersion?.(),
  name: host?.app?.getName?.(),
  tversion: host?.app?.getHostVersion?.(),
  platform: host?.os?.platform?.(),
  arch: host?.os?.arch?.(),
  opened_tabs: [],
  tab_history: [],
};
