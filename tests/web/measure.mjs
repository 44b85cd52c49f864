// Measures the web bundle in headless Chromium: the bytes the page downloads, as sent
// by a host that serves the bundle's brotli copies and as unpacked, the frames drawn
// each second while the demo runs, and the CPU time of all of Chromium's processes per
// wall second (1.0 = one whole core).
// Usage: node tests/web/measure.mjs [SECONDS]
import { readFileSync, readdirSync } from 'node:fs';
import {
  checkPrerequisites, framesDrawn, launchBrowser, openPage, sleep, startServer,
} from './harness.mjs';

const seconds = Number(process.argv[2] ?? 10);
const clockTicks = 100;   // USER_HZ: /proc's unit of CPU time on Linux

// utime + stime of all descendants of this process, in clock ticks: Chromium's browser,
// renderer, GPU and utility processes (the server runs inside this process).
function chromiumCpuTicks() {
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
  const stack = [...(children.get(process.pid) ?? [])];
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
  // The page itself and every file it loaded: bytes on the wire and bytes unpacked.
  const sizes = await page.evaluate(() =>
    [...performance.getEntriesByType('navigation'), ...performance.getEntriesByType('resource')]
      .map((e) => [new URL(e.name).pathname.split('/').pop() || 'index.html', e.encodedBodySize, e.decodedBodySize]));
  let sent = 0;
  let unpacked = 0;
  for (const [name, encoded, decoded] of sizes) {
    sent += encoded;
    unpacked += decoded;
    console.log(`download: ${name} ${encoded} bytes sent, ${decoded} unpacked`);
  }
  console.log(`download: total ${sent} bytes sent (${(sent / 1e6).toFixed(3)} MB), ${unpacked} unpacked`);

  await page.click('#start');
  await sleep(2000);
  const perSecond = [];
  const cpu0 = chromiumCpuTicks();
  const t0 = performance.now();
  let frames = await framesDrawn(page);
  for (let i = 0; i < seconds; i++) {
    await sleep(1000);
    const now = await framesDrawn(page);
    perSecond.push(now - frames);
    frames = now;
  }
  const wall = (performance.now() - t0) / 1000;
  const cpu = (chromiumCpuTicks() - cpu0) / clockTicks;
  console.log(`frames drawn each second: ${perSecond.join(' ')}`);
  console.log(`frames drawn: ${(perSecond.reduce((a, b) => a + b, 0) / seconds).toFixed(1)} a second`);
  console.log(`chromium: ${(cpu / wall).toFixed(3)} CPU seconds per wall second over ${wall.toFixed(1)} s`);
} finally {
  await browser?.close();
  server.close();
}
