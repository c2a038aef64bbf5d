// What calls that do not come from the page's bridge script cost the program: script messages
// posted straight to the message handler without the invoke key, and bridge POSTs whose announced
// length is not the body's. For each, one fresh program, and from one run:
//   - the answer time of a real bridge call (the app version) made right behind them, against the
//     same call alone (median of 20);
//   - the CPU time the program (the UI process, where the host's code runs) and the web process
//     spent meanwhile, from /proc;
//   - the program's resident memory before and at its highest (sampled every 20 ms).
// Prints a Markdown table and asserts nothing. Needs the built program and a display.
//
//   bash scripts/build
//   xvfb-run -a node bench/hostile_calls.mjs
//
// BENCH_STEPS picks the steps (default: every one, names as in the table); BENCH_BINARY runs
// another build of the program (an earlier one, to compare).
import { readFileSync } from 'node:fs';
import { sleep, startApp } from '../tests/e2e/harness.mjs';
import { processName, processTree } from './process_memory.mjs';

const ticksPerSecond = 100;
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

function cpuMs(pid) {
  try {
    const fields = readFileSync(`/proc/${pid}/stat`, 'utf8').split(') ')[1].split(' ');
    return ((Number(fields[11]) + Number(fields[12])) * 1000) / ticksPerSecond;
  } catch {
    return 0;
  }
}

function rssMb(pid) {
  try {
    const m = readFileSync(`/proc/${pid}/status`, 'utf8').match(/^VmRSS:\s+(\d+) kB/m);
    return m ? Number(m[1]) / 1024 : 0;
  } catch {
    return 0;
  }
}

// In the page: the invoke key, taken the way any script of the page could take it (the fetch of a
// bytes call reads its options' `signal` through the prototype chain).
const stealKey = async () => {
  let stolen = null;
  Object.defineProperty(Object.prototype, 'signal', {
    configurable: true,
    get() {
      const call = this && this.headers && this.headers['X-Host-Call'];
      if (call) stolen = JSON.parse(decodeURIComponent(call)).k;
      return undefined;
    },
  });
  try {
    await window.__HOST__.core.invoke('send_request', new Uint8Array([1])).catch(() => {});
  } finally {
    delete Object.prototype.signal;
  }
  return stolen;
};

// In the page: fires the step's hostile calls without waiting, then times a real call behind them;
// answers when every call has settled.
const runStep = async (step, key) => {
  const handler = window.webkit.messageHandlers.__moxel_ipc;
  const settle = (p) => p.then(() => 'answered', (e) => 'refused: ' + String(e && e.message !== undefined ? e.message : e).slice(0, 80));
  const postCall = (headers, body) => fetch('/__host__/call', { method: 'POST', headers, body })
    .then(async (r) => (r.headers.get('X-Host-Answer') === 'error' ? 'refused: ' : 'answered: ') + (await r.text()).slice(0, 80), (e) => 'failed: ' + e);
  const big = 'x'.repeat(20e6);
  const deep = '['.repeat(1e7) + ']'.repeat(1e7);
  const hostile = [];
  const t0 = performance.now();
  if (step === 'keyless text 20x20MB') {
    const text = JSON.stringify({ c: 'plugin:app|version', p: { pad: big } });
    for (let i = 0; i < 20; i++) hostile.push(settle(handler.postMessage(text)));
  } else if (step === 'keyless object 20x20MB') {
    for (let i = 0; i < 20; i++) hostile.push(settle(handler.postMessage({ c: 'plugin:app|version', p: big })));
  } else if (step === 'wrong 20MB key 20x') {
    for (let i = 0; i < 20; i++) hostile.push(settle(handler.postMessage({ k: big, c: 'plugin:app|version', p: '{}' })));
  } else if (step === 'keyless 10^7 deep') {
    hostile.push(settle(handler.postMessage(deep)));
  } else if (step === 'keyed 10^7 deep') {
    hostile.push(settle(handler.postMessage('{"k":"' + key + '","c":"plugin:app|version","p":' + deep + '}')));
    hostile.push(settle(handler.postMessage({ k: key, c: 'plugin:app|version', p: deep })));
  } else if (step === 'keyless 20MB call header 20x') {
    const headers = { 'X-Host-Call': encodeURIComponent(JSON.stringify({ c: 'send_request', p: big })) };
    for (let i = 0; i < 20; i++) hostile.push(postCall(headers, new Uint8Array(1)));
  } else if (step === 'announced 1 GB, 3 bytes, 4x') {
    const call = encodeURIComponent(JSON.stringify({ k: key, c: 'send_request' }));
    const headers = { 'X-Host-Key': key, 'X-Host-Call': call, 'X-Host-Length': '1000000000' };
    for (let i = 0; i < 4; i++) hostile.push(postCall(headers, new Uint8Array(3)));
  }
  const posted = performance.now() - t0;
  const t1 = performance.now();
  await window.__HOST__.app.getVersion();
  const real = performance.now() - t1;
  const outcomes = await Promise.all(hostile);
  return { posted, real, all: performance.now() - t0, outcomes: [...new Set(outcomes)] };
};

const steps = (process.env.BENCH_STEPS ?? 'keyless text 20x20MB,keyless object 20x20MB,wrong 20MB key 20x,keyless 10^7 deep,keyed 10^7 deep,keyless 20MB call header 20x,announced 1 GB, 3 bytes, 4x')
  .split(/,(?! )/);

console.log(`load average: ${readFileSync('/proc/loadavg', 'utf8').split(' ').slice(0, 3).join(' ')}\n`);
console.log('| step | real call alone | posting | real call behind | all settled | program CPU | web process CPU | program RSS before → peak | outcomes |');
console.log('|---|---|---|---|---|---|---|---|---|');
for (const step of steps) {
  const app = await startApp(process.env.BENCH_BINARY ? { env: { MOXEL_BINARY: process.env.BENCH_BINARY } } : {});
  try {
    const pid = processTree(app.driver.pid).find((p) => processName(p) === 'moxel');
    const web = processTree(pid).find((p) => processName(p).startsWith('WebKitWebProces'));
    const alone = [];
    for (let i = 0; i < 20; i++) {
      alone.push((await app.executeAsync(async () => {
        const t = performance.now();
        await window.__HOST__.app.getVersion();
        return performance.now() - t;
      })).value);
    }
    const key = (await app.executeAsync(stealKey)).value;
    await sleep(300);
    const before = rssMb(pid);
    let peak = before;
    const timer = setInterval(() => { peak = Math.max(peak, rssMb(pid)); }, 20);
    const cpu0 = cpuMs(pid);
    const webCpu0 = cpuMs(web);
    const got = await app.executeAsync(runStep, step, key);
    clearInterval(timer);
    peak = Math.max(peak, rssMb(pid));
    const cpu = cpuMs(pid) - cpu0;
    const webCpu = cpuMs(web) - webCpu0;
    if (got.error) {
      console.log(`| ${step} | ${median(alone).toFixed(1)} ms | – | – | – | – | – | – | page error: ${got.error} |`);
    } else {
      const r = got.value;
      console.log(`| ${step} | ${median(alone).toFixed(1)} ms | ${r.posted.toFixed(0)} ms | ${r.real.toFixed(0)} ms | ${r.all.toFixed(0)} ms | ${cpu.toFixed(0)} ms | ${webCpu.toFixed(0)} ms | ${before.toFixed(0)} → ${peak.toFixed(0)} MB | ${r.outcomes.join('; ')} |`);
    }
  } finally {
    await app.quit();
  }
}
