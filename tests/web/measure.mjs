// Measures the web page in headless Chromium: the bytes it downloads, the frames drawn
// each second while the demo runs, and the CPU time of all of Chromium's processes per
// wall second (1.0 = one whole core).
// Usage: node tests/web/measure.mjs [SECONDS]
import { readFileSync, readdirSync } from 'node:fs';
import { gzipSync } from 'node:zlib';
import {
  checkPrerequisites, framesDrawn, launchBrowser, openPage, sleep, startServer,
} from './harness.mjs';

const seconds = Number(process.argv[2] ?? 10);
const clockTicks = 100;   // USER_HZ: /proc's unit of CPU time on Linux

// utime + stime of all descendants of this process but the server, in clock ticks:
// Chromium's browser, renderer, GPU and utility processes.
function chromiumCpuTicks(serverPid) {
  const children = new Map();
  const ticks = new Map();
  for (const name of readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    let stat;
    try {
      stat = readFileSync(`/proc/${name}/stat`, 'utf8');
    } catch {
      continue;   // ended meanwhile
    }
    // The fields after the command name, which is in parentheses and may hold spaces:
    // state, ppid, ... utime is the 14th field of the line and stime the 15th.
    const f = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
    const pid = Number(name);
    const ppid = Number(f[1]);
    ticks.set(pid, Number(f[11]) + Number(f[12]));
    if (!children.has(ppid)) children.set(ppid, []);
    children.get(ppid).push(pid);
  }
  let total = 0;
  const stack = (children.get(process.pid) ?? []).filter((pid) => pid !== serverPid);
  while (stack.length) {
    const pid = stack.pop();
    total += ticks.get(pid) ?? 0;
    stack.push(...(children.get(pid) ?? []));
  }
  return total;
}

checkPrerequisites();
const server = await startServer();
let browser;
try {
  browser = await launchBrowser();
  const { page } = await openPage(browser.context, server.url);
  const bytes = await page.evaluate(() =>
    performance.getEntriesByType('resource').map((r) => [r.name.split('/').pop(), r.encodedBodySize]));
  let total = 0;
  for (const [name, size] of bytes) {
    total += size;
    console.log(`download: ${name} ${size} bytes`);
  }
  const html = readFileSync(new URL('../../build-web/site/index.html', import.meta.url));
  total += html.length;
  console.log(`download: index.html ${html.length} bytes`);
  console.log(`download: total ${(total / 1e6).toFixed(2)} MB`);
  for (const f of ['demo.wasm', 'demo.js', 'demo.data']) {
    const raw = readFileSync(new URL(`../../build-web/site/${f}`, import.meta.url));
    console.log(`gzip -9 would send ${f} as ${gzipSync(raw, { level: 9 }).length} bytes`);
  }

  await page.click('#start');
  await sleep(2000);
  const perSecond = [];
  const cpu0 = chromiumCpuTicks(server.pid);
  const t0 = performance.now();
  let frames = await framesDrawn(page);
  for (let i = 0; i < seconds; i++) {
    await sleep(1000);
    const now = await framesDrawn(page);
    perSecond.push(now - frames);
    frames = now;
  }
  const wall = (performance.now() - t0) / 1000;
  const cpu = (chromiumCpuTicks(server.pid) - cpu0) / clockTicks;
  console.log(`frames drawn each second: ${perSecond.join(' ')}`);
  console.log(`frames drawn: ${(perSecond.reduce((a, b) => a + b, 0) / seconds).toFixed(1)} a second`);
  console.log(`chromium: ${(cpu / wall).toFixed(3)} CPU seconds per wall second over ${wall.toFixed(1)} s`);
} finally {
  await browser?.close();
  server.close();
}
