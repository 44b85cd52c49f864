// The page on a slow processor: Chromium's CPU throttling (the DevTools protocol's
// Emulation.setCPUThrottlingRate) makes its passes come late, and every picture it puts
// on its canvas is still one of the frames the native capture draws, through the
// engine's fire, where a frame passed over would change every later picture.
import assert from 'node:assert/strict';
import { spawn, execFileSync } from 'node:child_process';
import { createHash } from 'node:crypto';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import {
  NATIVE_BUILD_DIR, PATIENCE, SCREEN_H, SCREEN_W, checkPrerequisites, launchBrowser, openPage, startServer, until,
} from './harness.mjs';

// Four times slower than the machine: the page's passes then come late by a tick or more.
const THROTTLE_RATE = 4;
// The page plays until it has drawn here, into the engine's fire; the capture goes on to
// the hand scene, farther than the page gets before it is stopped.
const UNTIL_POSITION = 580;
const CAPTURE_TO = 800;

let server;
let browser;

before(async () => {
  checkPrerequisites();
  server = await startServer();
  browser = await launchBrowser();
});

after(async () => {
  await browser?.close();
  server?.close();
});

// The SHA-256 of each of the capture's frames before position, as grey bytes: the
// lossless archive decoded by ffmpeg.
async function captureFrames(position) {
  const dir = mkdtempSync(join(tmpdir(), 'demo-frames-'));
  try {
    const file = join(dir, 'show.mkv');
    execFileSync(join(NATIVE_BUILD_DIR, 'demo-capture'), ['--to', String(position), '--preset', 'archive', file],
      { cwd: NATIVE_BUILD_DIR, stdio: ['ignore', 'ignore', 'inherit'] });
    const frames = new Set();
    const size = SCREEN_W * SCREEN_H;
    const decoder = spawn('ffmpeg', ['-v', 'error', '-i', file, '-f', 'rawvideo', '-pix_fmt', 'gray', '-'],
      { stdio: ['ignore', 'pipe', 'inherit'] });
    let pending = Buffer.alloc(0);
    decoder.stdout.on('data', (chunk) => {
      pending = Buffer.concat([pending, chunk]);
      for (; pending.length >= size; pending = pending.subarray(size))
        frames.add(createHash('sha256').update(pending.subarray(0, size)).digest('hex'));
    });
    const status = await new Promise((done) => decoder.on('close', done));
    assert.equal(status, 0, 'ffmpeg could not decode the capture');
    return frames;
  } finally {
    rmSync(dir, { recursive: true });
  }
}

test('under CPU throttling every picture the page presents is one of the show\'s frames', { timeout: 900_000 }, async (t) => {
  const show = await captureFrames(CAPTURE_TO);
  const { page } = await openPage(browser.context, server.url, {
    record: false,
    // Each picture put on the canvas, digested as grey bytes (the red of each pixel).
    init: () => {
      window.presented = [];
      const put = CanvasRenderingContext2D.prototype.putImageData;
      CanvasRenderingContext2D.prototype.putImageData = function (image, ...rest) {
        if (this.canvas.id === 'canvas') {
          const grey = new Uint8Array(image.width * image.height);
          for (let i = 0; i < grey.length; i++) grey[i] = image.data[4 * i];
          const picture = { position: window.Module?._web_position?.() ?? -1, digest: null };
          picture.digested = crypto.subtle.digest('SHA-256', grey).then((d) => {
            picture.digest = Array.from(new Uint8Array(d), (b) => b.toString(16).padStart(2, '0')).join('');
          });
          window.presented.push(picture);
        }
        return put.call(this, image, ...rest);
      };
    },
  });
  const cdp = await page.context().newCDPSession(page);
  await cdp.send('Emulation.setCPUThrottlingRate', { rate: THROTTLE_RATE });
  await page.click('#start');
  const position = () => page.evaluate(() => Module._web_position());
  assert.ok(await until(async () => (await position()) >= UNTIL_POSITION, PATIENCE * 3),
    `the page did not reach position ${UNTIL_POSITION}: it stands at ${await position()}`);
  const drawn = await page.evaluate(() => Module._web_frames_drawn());
  await cdp.send('Emulation.setCPUThrottlingRate', { rate: 1 });
  const pictures = await page.evaluate(async () => {
    await Promise.all(window.presented.map((p) => p.digested));
    return window.presented.map(({ position, digest }) => ({ position, digest }));
  });
  await page.close();
  t.diagnostic(`${drawn} frames drawn, ${pictures.length} pictures presented`);
  const strange = pictures.filter((p) => !show.has(p.digest));
  assert.equal(strange.length, 0, `${strange.length} of ${pictures.length} pictures are no frame of the show, ` +
    `the first drawn at ${strange[0]?.position}`);
  // And the throttling made the page fall behind: frames passed over were drawn and not shown.
  assert.ok(drawn > pictures.length, `${drawn} frames drawn, ${pictures.length} presented: the page never fell behind`);
  assert.ok(pictures.every((p) => p.position < CAPTURE_TO), `the page ran on past ${CAPTURE_TO}`);
});
