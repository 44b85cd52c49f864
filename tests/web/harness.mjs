// What the page's tests and its measurement share: the built page, a local server for
// it, headless Chromium, and the demo's picture read back from a screenshot.
import { execFileSync, spawn } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';
import { PNG } from 'pngjs';

const here = dirname(fileURLToPath(import.meta.url));
export const SITE_DIR = resolve(process.env.DEMO_WEB_SITE ?? join(here, '../../build-web/site'));
export const CHROMIUM = process.env.CHROMIUM ?? '/usr/bin/chromium';
// The native build, whose modrender renders the song as the desktop plays it.
export const NATIVE_BUILD_DIR = resolve(process.env.DEMO_BUILD_DIR ?? join(here, '../../build'));

export const SCREEN_W = 640;
export const SCREEN_H = 480;
export const BAND = 48;            // black lines above and below the picture
export const CALLBACK_SAMPLES = 2048;
export const AUDIO_RATE = 44100;

// A missing browser or page is a failure that says what to do, never a skipped test.
export function checkPrerequisites() {
  const missing = [];
  if (!existsSync(CHROMIUM))
    missing.push(`no Chromium at ${CHROMIUM} (apt-get install chromium, or set CHROMIUM)`);
  for (const f of ['index.html', 'demo.js', 'demo.wasm', 'demo.data'])
    if (!existsSync(join(SITE_DIR, f)))
      missing.push(`no ${f} in ${SITE_DIR} (build the page: bash tools/setup.sh web)`);
  for (const f of ['modrender', 'data/tehas2.mod'])
    if (!existsSync(join(NATIVE_BUILD_DIR, f)))
      missing.push(`no ${f} in ${NATIVE_BUILD_DIR} (cmake --build --preset default)`);
  if (missing.length)
    throw new Error(`the web page cannot run on this machine:\n  ${missing.join('\n  ')}`);
}

// python3 -m http.server on a free loopback port; resolves once it listens.
export function startServer(dir = SITE_DIR) {
  return new Promise((resolvePromise, reject) => {
    const server = spawn('python3', ['-u', '-m', 'http.server', '0', '--bind', '127.0.0.1', '--directory', dir],
      { stdio: ['ignore', 'pipe', 'pipe'] });
    process.on('exit', () => server.kill());   // also when a test or measurement throws
    let out = '';
    const timer = setTimeout(() => {
      server.kill();
      reject(new Error(`python3 -m http.server did not start: ${out}`));
    }, 10000);
    server.stdout.on('data', (chunk) => {
      out += chunk;
      const m = /port (\d+)/.exec(out);
      if (m) {
        clearTimeout(timer);
        resolvePromise({ url: `http://127.0.0.1:${m[1]}/`, pid: server.pid, close: () => server.kill() });
      }
    });
    server.stderr.on('data', () => {});   // one line per request
    server.on('error', (e) => { clearTimeout(timer); reject(e); });
  });
}

// Headless Chromium as root on a machine without network, sound card or display; the
// browser makes itself a new empty profile.
export async function launchBrowser() {
  const browser = await chromium.launch({
    executablePath: CHROMIUM,
    headless: true,
    args: ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
      '--disable-background-networking', '--disable-component-update', '--disable-sync'],
  });
  // The page's control bar below the picture is 40 px high.
  const context = await browser.newContext({ viewport: { width: SCREEN_W, height: SCREEN_H + 40 } });
  return { context, close: () => browser.close() };
}

// Opens the page and keeps its console: every line with the time it arrived. The page
// also keeps the samples of the first buffers it plays, as 16-bit values, in heardSamples.
export async function openPage(context, url) {
  const page = await context.newPage();
  await page.addInitScript((buffers) => {
    window.heardSamples = [];
    const start = AudioBufferSourceNode.prototype.start;
    AudioBufferSourceNode.prototype.start = function (...args) {
      if (this.buffer && window.heardSamples.length < buffers)
        window.heardSamples.push(Array.from(this.buffer.getChannelData(0), (v) => Math.round(v * 32768)));
      return start.apply(this, args);
    };
  }, HEARD_BUFFERS);
  const lines = [];
  page.on('console', (m) => lines.push({ t: performance.now(), text: m.text() }));
  page.on('pageerror', (e) => lines.push({ t: performance.now(), text: `page error: ${e.message}` }));
  await page.goto(url + 'index.html');
  await page.waitForSelector('#start:not([disabled])', { timeout: 30000 });
  return { page, lines };
}

// The console's audio-callback lines: { t, count }.
export function audioCallbacks(lines) {
  return lines.flatMap(({ t, text }) => {
    const m = /^audio callback (\d+)$/.exec(text);
    return m ? [{ t, count: Number(m[1]) }] : [];
  });
}

// The song's first buffers as the page played them, and as modrender renders them.
export const HEARD_BUFFERS = 40;
export const heardSamples = (page) => page.evaluate(() => window.heardSamples.flat());

export function renderedSamples(count) {
  const wav = join(mkdtempSync(join(tmpdir(), 'demo-song-')), 'song.wav');
  const seconds = String(Math.ceil(count / AUDIO_RATE) + 1);
  execFileSync(join(NATIVE_BUILD_DIR, 'modrender'),
    ['--seconds', seconds, join(NATIVE_BUILD_DIR, 'data/tehas2.mod'), wav]);
  const bytes = readFileSync(wav);
  rmSync(dirname(wav), { recursive: true });
  const samples = [];
  for (let i = 0; i < count; i++) samples.push(bytes.readInt16LE(44 + 2 * i));   // after the header
  return samples;
}

export const framesDrawn = (page) => page.evaluate(() => Module._web_frames_drawn());
export const demoEnded = (page) => page.evaluate(() => Module._web_ended() === 1);

// The 640 x 480 picture as the page shows it, from a screenshot of the canvas's box:
// grey(x, y) is the red byte, rgb(x, y) all three.
export async function screenPicture(page) {
  const box = await page.locator('#canvas').boundingBox();
  if (box.width !== SCREEN_W || box.height !== SCREEN_H)
    throw new Error(`the picture is shown at ${box.width} x ${box.height}, not 1:1`);
  const png = PNG.sync.read(await page.screenshot({ clip: box }));
  const at = (x, y) => (y * png.width + x) * 4;
  return {
    width: png.width,
    height: png.height,
    grey: (x, y) => png.data[at(x, y)],
    rgb: (x, y) => [png.data[at(x, y)], png.data[at(x, y) + 1], png.data[at(x, y) + 2]],
  };
}

// Waits until fn() is true, polling; false after ms.
export async function until(fn, ms, step = 100) {
  const end = performance.now() + ms;
  while (performance.now() < end) {
    if (await fn()) return true;
    await new Promise((r) => setTimeout(r, step));
  }
  return fn();
}

export const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
