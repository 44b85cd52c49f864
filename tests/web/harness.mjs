// What the page's tests and its measurement share: the web bundle, a local server for
// it, headless Chromium (and Firefox, with or without a sound server of the test's own),
// the set-up a test file shares, and the demo's picture read back from a screenshot.
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import { createHash } from 'node:crypto';
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:http';
import { tmpdir } from 'node:os';
import { dirname, extname, join, resolve, sep } from 'node:path';
import { after, before } from 'node:test';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';
import { PNG } from 'pngjs';
import puppeteer from 'puppeteer-core';

const here = dirname(fileURLToPath(import.meta.url));
// The folder the web build's target dist makes for a web host.
export const SITE_DIR = resolve(process.env.DEMO_WEB_SITE ?? join(here, '../../build-web/dist'));
// Everything the page loads, all beside index.html.
export const PAGE_FILES = ['index.html', 'demo.js', 'demo.wasm', 'demo.data', 'poster.png'];
// The bundle holds NAME.gz and NAME.br beside every file larger than this (bytes).
export const COMPRESS_OVER = 10240;
export const CHROMIUM = process.env.CHROMIUM ?? '/usr/bin/chromium';
export const FIREFOX = process.env.FIREFOX ?? '/usr/bin/firefox-esr';
// The native build, whose modrender renders the song as the desktop plays it.
export const NATIVE_BUILD_DIR = resolve(process.env.DEMO_BUILD_DIR ?? join(here, '../../build'));

export const SCREEN_W = 640;
export const SCREEN_H = 480;
export const BAND = 48;            // black lines above and below the picture
export const CALLBACK_SAMPLES = 2048;
export const AUDIO_RATE = 44100;

// A missing browser or page is a failure that says what to do, never a skipped test.
export function checkPrerequisites({ firefox = false } = {}) {
  const missing = [];
  if (!existsSync(CHROMIUM))
    missing.push(`no Chromium at ${CHROMIUM} (apt-get install chromium, or set CHROMIUM)`);
  if (firefox && !existsSync(FIREFOX))
    missing.push(`no Firefox at ${FIREFOX} (apt-get install firefox-esr, or set FIREFOX)`);
  if (firefox && !onPath('pulseaudio'))
    missing.push('no pulseaudio (apt-get install pulseaudio)');
  for (const f of PAGE_FILES)
    if (!existsSync(join(SITE_DIR, f)))
      missing.push(`no ${f} in ${SITE_DIR} (build the page: bash tools/setup.sh web)`);
  for (const f of ['modrender', 'demo-capture', 'data/tehas2.mod'])
    if (!existsSync(join(NATIVE_BUILD_DIR, f)))
      missing.push(`no ${f} in ${NATIVE_BUILD_DIR} (cmake --build --preset default)`);
  if (missing.length)
    throw new Error(`the web page cannot run on this machine:\n  ${missing.join('\n  ')}`);
}

function onPath(program) {
  return (process.env.PATH ?? '').split(':').some((dir) => dir && existsSync(join(dir, program)));
}

const CONTENT_TYPES = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript',
  '.wasm': 'application/wasm',
  '.png': 'image/png',
};

// A static web server for dir on a free loopback port, serving the bundle as a host with
// precompressed files does (nginx's brotli_static and gzip_static): NAME.br or NAME.gz
// in place of NAME when the browser accepts that encoding. It keeps every path asked for.
export function startServer(dir = SITE_DIR) {
  const root = resolve(dir);
  const requests = [];
  const server = createServer((req, res) => {
    const path = decodeURIComponent(new URL(req.url, 'http://host').pathname);
    requests.push(path);
    let file = resolve(root, '.' + path);
    if (path.endsWith('/')) file = join(file, 'index.html');
    if ((file !== root && !file.startsWith(root + sep)) || !existsSync(file) || !statSync(file).isFile()) {
      res.writeHead(404, { 'Content-Type': 'text/plain' });
      res.end('not found');
      return;
    }
    const headers = { 'Content-Type': CONTENT_TYPES[extname(file)] ?? 'application/octet-stream' };
    const accepted = (req.headers['accept-encoding'] ?? '').split(',').map((e) => e.trim().split(';')[0]);
    for (const [encoding, suffix] of [['br', '.br'], ['gzip', '.gz']]) {
      if (accepted.includes(encoding) && existsSync(file + suffix)) {
        file += suffix;
        headers['Content-Encoding'] = encoding;
        break;
      }
    }
    headers.Vary = 'Accept-Encoding';
    const body = readFileSync(file);
    headers['Content-Length'] = body.length;
    res.writeHead(200, headers);
    res.end(req.method === 'HEAD' ? undefined : body);
  });
  return new Promise((resolvePromise, reject) => {
    server.on('error', reject);
    server.listen(0, '127.0.0.1', () => resolvePromise({
      url: `http://127.0.0.1:${server.address().port}/`,
      requests,
      close: () => { server.closeAllConnections(); server.close(); },
    }));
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
  // Below the picture: the position bar, 24 px high, and the control bar, 40 px.
  const context = await browser.newContext({ viewport: { width: SCREEN_W, height: SCREEN_H + 24 + 40 } });
  return { context, close: () => browser.close() };
}

// The set-up the browser tests of a file share: the prerequisites checked, the bundle's
// server (unless server is false) and headless Chromium, started before the file's first
// test and stopped after its last. Its open() opens the page at an address fragment,
// start() also starts the show and waits for its first frame.
export function sharedBrowser({ server = true } = {}) {
  const shared = {
    server: null,
    browser: null,
    open: (fragment = '', options = {}) => openPage(shared.browser.context, shared.server.url + fragment, options),
    start: async (fragment = '', options = {}) => {
      const opened = await shared.open(fragment, options);
      await opened.page.click('#start');
      await drawsOn(opened.page, 1);
      return opened;
    },
  };
  before(async () => {
    checkPrerequisites();
    if (server) shared.server = await startServer();
    shared.browser = await launchBrowser();
  });
  after(async () => {
    await shared.browser?.close();
    shared.server?.close();
  });
  return shared;
}

// Headless Firefox ESR driven over WebDriver BiDi, on a profile of its own that lets pages
// play sound without a gesture of the viewer's. With sound, it plays into the PulseAudio
// server given (startSoundServer); without, it finds no sound output at all: no server to
// reach, and an ALSA configuration with no device.
export async function launchFirefox({ sound = null } = {}) {
  const dir = mkdtempSync(join(tmpdir(), 'demo-firefox-'));
  mkdirSync(join(dir, 'home'));
  writeFileSync(join(dir, 'asound.conf'), '');
  writeFileSync(join(dir, 'client.conf'), 'autospawn = no\n');
  const env = {
    ...process.env, HOME: join(dir, 'home'), ALSA_CONFIG_PATH: join(dir, 'asound.conf'),
    PULSE_CLIENTCONFIG: join(dir, 'client.conf'), PULSE_SERVER: `unix:${join(dir, 'no-server')}`,
    ...(sound?.env ?? {}),
  };
  delete env.DISPLAY;
  delete env.WAYLAND_DISPLAY;
  const browser = await puppeteer.launch({
    browser: 'firefox', executablePath: FIREFOX, headless: true, env,
    // A call waits while the page's one thread is busy (its start-up makes the landings),
    // which on a loaded machine takes minutes.
    protocolTimeout: 5 * PATIENCE,
    defaultViewport: { width: SCREEN_W, height: SCREEN_H + 24 + 40 },
    extraPrefsFirefox: { 'media.autoplay.default': 0, 'media.autoplay.blocking_policy': 0 },
  });
  return {
    browser,
    close: async () => {
      await browser.close();
      rmSync(dir, { recursive: true, force: true });
    },
  };
}

// A PulseAudio server of the test's own with one null sink, in a temporary folder: env is
// what its clients need to reach it and nothing else.
export async function startSoundServer() {
  const dir = mkdtempSync(join(tmpdir(), 'demo-pulse-'));
  for (const sub of ['run', 'home', 'state']) mkdirSync(join(dir, sub), { mode: 0o700 });
  writeFileSync(join(dir, 'client.conf'), 'autospawn = no\n');
  const socket = join(dir, 'native');
  const env = {
    XDG_RUNTIME_DIR: join(dir, 'run'), PULSE_RUNTIME_PATH: join(dir, 'run/pulse'),
    PULSE_STATE_PATH: join(dir, 'state'), PULSE_CLIENTCONFIG: join(dir, 'client.conf'),
    PULSE_COOKIE: join(dir, 'cookie'), PULSE_SERVER: `unix:${socket}`,
  };
  const log = [];
  const server = spawn('pulseaudio', ['-n', '--daemonize=no', '--exit-idle-time=-1', '--use-pid-file=no',
    '--disable-shm=yes', '--log-target=stderr', '--log-level=error',
    `--load=module-native-protocol-unix socket=${socket} auth-anonymous=1`,
    '--load=module-null-sink sink_name=page'], { env: { ...process.env, ...env, HOME: join(dir, 'home') }, stdio: ['ignore', 'ignore', 'pipe'] });
  server.stderr.on('data', (d) => log.push(String(d)));
  const ended = new Promise((done) => server.on('exit', done));
  let gone = false;
  ended.then(() => { gone = true; });
  assert.ok(await until(() => gone || existsSync(socket), PATIENCE), 'the sound server made no socket');
  assert.ok(!gone, `the sound server ended: ${log.join('')}`);
  return {
    env,
    close: async () => {
      if (!gone) server.kill('SIGTERM');
      if (!(await until(() => gone, PATIENCE))) server.kill('SIGKILL');
      await ended;
      rmSync(dir, { recursive: true, force: true });
    },
  };
}

// How long a test waits at most for what it needs (a frame, a file, a message): far
// beyond what it takes on a busy machine, so that only what never comes fails.
export const PATIENCE = 120000;

// Opens the page at url (its folder, or the page with an address fragment), after the
// test's own init script when it gives one, and keeps its console: every line with the
// time it arrived. The page also keeps the samples of the
// first buffers it plays, as 16-bit values, in heardSamples, and, in jumpFrames, the
// first frame after its start and after each jump: the position it was drawn at and the
// SHA-256 of the canvas's RGBA pixels. The pixels are held only until they are digested,
// so that a test may jump as often as it likes; data, when given, is served as the page's
// demo.data. The record is the test's own, made from
// outside the program: the functions the page calls to start, jump and play again are
// wrapped as the program hands them to the page, and the first picture put on the canvas
// after such a call is the landing frame, drawn at the position the program exports.
export async function openPage(context, url, { record = true, data, init = null } = {}) {
  const page = await context.newPage();
  if (init) await page.addInitScript(init);
  // A data package of the test's own in place of the bundle's.
  if (data)
    await page.route(/\/demo\.data$/, (route) => route.fulfill({ body: data, contentType: 'application/octet-stream' }));
  await page.addInitScript(({ buffers, record }) => {
    window.heardSamples = [];
    const start = AudioBufferSourceNode.prototype.start;
    AudioBufferSourceNode.prototype.start = function (...args) {
      if (this.buffer && window.heardSamples.length < buffers)
        window.heardSamples.push(Array.from(this.buffer.getChannelData(0), (v) => Math.round(v * 32768)));
      return start.apply(this, args);
    };
    if (!record) return;
    window.jumpFrames = [];
    let landing = false;   // a start or a jump was asked for, and its frame is not shown yet
    const hex = (digest) => Array.from(new Uint8Array(digest), (b) => b.toString(16).padStart(2, '0')).join('');
    const put = CanvasRenderingContext2D.prototype.putImageData;
    CanvasRenderingContext2D.prototype.putImageData = function (...args) {
      const result = put.apply(this, args);
      if (landing && this.canvas.id === 'canvas' && window.Module && Module._web_position) {
        landing = false;
        const pixels = this.getImageData(0, 0, this.canvas.width, this.canvas.height).data;
        const frame = { position: Module._web_position(), digest: null };
        frame.digested = crypto.subtle.digest('SHA-256', pixels).then((d) => { frame.digest = hex(d); });
        window.jumpFrames.push(frame);
      }
      return result;
    };
    // The program's functions arrive on Module as its runtime starts: each that starts
    // or moves the show is wrapped as it is set.
    const wrapOnSet = (m, name) => {
      let fn;
      Object.defineProperty(m, name, {
        configurable: true,
        enumerable: true,
        get: () => fn,
        set: (f) => {
          fn = typeof f === 'function' ? function (...args) { landing = true; return f.apply(this, args); } : f;
        },
      });
    };
    let module;
    Object.defineProperty(window, 'Module', {
      configurable: true,
      get: () => module,
      set: (m) => {
        module = m;
        if (m && typeof m === 'object')
          for (const name of ['_web_start', '_web_seek', '_web_jump', '_web_play_again']) wrapOnSet(m, name);
      },
    });
  }, { buffers: HEARD_BUFFERS, record });
  const lines = [];
  page.on('console', (m) => lines.push({ t: performance.now(), text: m.text() }));
  page.on('pageerror', (e) => lines.push({ t: performance.now(), text: `page error: ${e.message}` }));
  await page.goto(url);
  await page.waitForSelector('#start:not([disabled])', { timeout: PATIENCE });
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

// The native capture's still at a music position: the first frame drawn there, as the
// SHA-256 of its 640 x 480 RGBA pixels, the bytes a canvas's getImageData gives.
export function stillDigest(position) {
  const dir = mkdtempSync(join(tmpdir(), 'demo-still-'));
  const file = join(dir, 'still.png');
  execFileSync(join(NATIVE_BUILD_DIR, 'demo-capture'), ['--still', String(position), file],
    { cwd: NATIVE_BUILD_DIR, stdio: ['ignore', 'ignore', 'inherit'] });
  const png = PNG.sync.read(readFileSync(file));
  rmSync(dir, { recursive: true });
  return createHash('sha256').update(png.data).digest('hex');
}

// The first frame the page drew after its start and after each jump since: the position
// it was drawn at and the SHA-256 of the canvas's RGBA pixels.
export const jumpFrames = (page) => page.evaluate(async () => {
  await Promise.all(window.jumpFrames.map((f) => f.digested));
  return window.jumpFrames.map(({ position, digest }) => ({ position, digest }));
});

// Waits until the browser has drawn count more frames of its own (animation frames,
// each a chance for the page's program to run a pass), however long that takes: the
// time a test gives the page to do what it must not.
export const browserFrames = (page, count) => page.evaluate((n) => new Promise((done) => {
  let left = n;
  const next = () => (--left <= 0 ? done() : requestAnimationFrame(next));
  requestAnimationFrame(next);
}), count);

export const framesDrawn = (page) => page.evaluate(() => Module._web_frames_drawn());

// Waits until the page has drawn count frames more than it had.
export async function drawsOn(page, count) {
  const from = await framesDrawn(page);
  assert.ok(await until(async () => (await framesDrawn(page)) >= from + count, PATIENCE),
    `fewer than ${count} frames drawn`);
}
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

// Canvas pixels (the full-bright lines' left twins) that differ between two pictures.
export function differingPixels(a, b) {
  let n = 0;
  for (let y = BAND; y < SCREEN_H - BAND; y += 2)
    for (let x = 0; x < SCREEN_W; x += 2)
      if (a.grey(x, y) !== b.grey(x, y)) n++;
  return n;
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
