// Restore figures of the real program: the time from the main module's start (and from the
// page's navigation start) until the tabs of opened_tabs.json are back (every tab button made, the last one current after the closing
// switch), for lists of valid tabs and for a list of junk entries. Prints figures only.
// Needs the built program (bash scripts/build) and a display (xvfb-run -a).
//   BENCH_TABS  comma-separated tab counts (default 200,1000,2000)
//   BENCH_JUNK  number of junk entries in the last case (default 1000000; 0 leaves it out)
import { existsSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { randomUUID } from 'node:crypto';
import { join } from 'node:path';
import { makeHome, sleep, startApp } from '../tests/e2e/harness.mjs';

const tab_counts = (process.env.BENCH_TABS ?? '200,1000,2000').split(',').filter(Boolean).map(Number);
const junk_count = Number(process.env.BENCH_JUNK ?? 1000000);

function record(i) {
  const url = `https://host${i}.test/items`;
  return {
    url, base_url: url, timeout: 30,
    headers: [{ key: '', enabled: false, on: false, value: '', description: '' }],
    method: 'GET', auth_type: 'none',
    query_params: [{ key: '', enabled: false, on: false, value: '', description: '' }],
    auth: {}, body_data: { 'form-data': [], 'x-www-form-urlencoded': [], raw: '', binary: { filename: null, data: null } },
    body_type: 'none', body_mime_type: 'text/plain',
  };
}

// A home whose local-data directory lists `list` and holds a working copy for each id in `ids`.
function home_with(list, ids) {
  const home = makeHome();
  mkdirSync(home.localData, { recursive: true });
  ids.forEach((id, i) => writeFileSync(join(home.localData, `tmp_${id}.json`), JSON.stringify(record(i), null, 2)));
  writeFileSync(join(home.localData, 'opened_tabs.json'), JSON.stringify(list, null, 2));
  return home;
}

// Milliseconds from navigation start, and from the main module's start, until `count` tabs are
// shown with the last one current.
async function restore_time(home, count) {
  const app = await startApp({ home });
  try {
    for (const end = Date.now() + 600000; Date.now() < end; await sleep(20)) {
      if (existsSync(home.exitFile)) throw new Error(`the program ended early (exit code ${readFileSync(home.exitFile, 'utf8').trim()})`);
      const ms = await app.execute((n) => {
        const buttons = document.querySelectorAll('#request_bar_scroll_area .request_tabbutton');
        const last = buttons[buttons.length - 1];
        const done = buttons.length === n && last.style.background === 'rgb(68, 68, 68)';
        // The main module, which starts the restore, runs just before DOMContentLoaded.
        const [nav] = performance.getEntriesByType('navigation');
        return done ? [performance.now(), performance.now() - nav.domContentLoadedEventStart] : 0;
      }, count).catch(() => 0);
      if (ms) return ms;
    }
    throw new Error(`${count} tabs were not restored within 10 minutes`);
  } finally {
    await app.quit();
  }
}

for (const n of tab_counts) {
  const ids = Array.from({ length: n }, () => randomUUID());
  const [total, own] = await restore_time(home_with(ids, ids), n);
  console.log(`restore of ${n} valid tabs: ${own.toFixed(0)} ms from the main module's start (${total.toFixed(0)} ms from navigation start)`);
}

if (junk_count > 0) {
  // Junk of every kind the list can hold, with three real tabs among it, each listed many times.
  const real = [randomUUID(), randomUUID(), randomUUID()];
  const junk = [];
  for (let i = 0; i < junk_count; i++) {
    switch (i % 6) {
      case 0: junk.push(real[(i / 6) % 3]); break;
      case 1: junk.push(i); break;
      case 2: junk.push(`../not-an-id-${i}`); break;
      case 3: junk.push(null); break;
      case 4: junk.push(randomUUID()); break; // an id in the right form that names no request
      default: junk.push({ id: i }); break;
    }
  }
  const [total, own] = await restore_time(home_with(junk, real), 3);
  console.log(`restore of a list of ${junk_count} junk entries (3 real tabs among them): ${own.toFixed(0)} ms from the main module's start (${total.toFixed(0)} ms from navigation start)`);
}
