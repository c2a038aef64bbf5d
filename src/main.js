// The page's main module: `app` is made when app.js is first imported; then the Ctrl+A guard,
// `init` as the window's load handler, and the restore of the tabs that were open, awaited
// inside `start` (it reports its own failure). The module itself must not await at its top
// level: the web view then runs the module's body only after the window's load event has
// passed, and `init` would never run.
import './app.js';
import { start } from './frame.js';

start();
