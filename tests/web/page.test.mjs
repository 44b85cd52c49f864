// The demo's web page in headless Chromium: it starts on its button and not before,
// shows the demo's picture doubled with half-bright lines between black bands, plays
// its music at the real-time rate, and ends on Escape or a click on the picture.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { describe, test } from 'node:test';
import { PNG } from 'pngjs';
import {
  AUDIO_RATE, BAND, CALLBACK_SAMPLES, HEARD_BUFFERS, PATIENCE, SCREEN_H, SCREEN_W, SITE_DIR,
  audioCallbacks, browserFrames, demoEnded, differingPixels, drawsOn, framesDrawn, heardSamples,
  renderedSamples, screenPicture, sharedBrowser, until,
} from './harness.mjs';

const web = sharedBrowser();

// Opens the page (pressing Escape first, when asked), starts the show and waits for ten frames.
async function startedPage({ escapeFirst = false } = {}) {
  const opened = await web.open();
  if (escapeFirst) await opened.page.keyboard.press('Escape');
  await opened.page.click('#start');
  await drawsOn(opened.page, 10);
  return opened;
}

// Doubled pixels, each odd line half the even line above, greys only, black bands.
function pictureFault(pic) {
  if (pic.width !== SCREEN_W || pic.height !== SCREEN_H)
    return `the screenshot is ${pic.width} x ${pic.height}`;
  for (let y = 0; y < SCREEN_H; y++) {
    const inBand = y < BAND || y >= SCREEN_H - BAND;
    for (let x = 0; x < SCREEN_W; x++) {
      const [r, g, b] = pic.rgb(x, y);
      if (inBand) {
        if (r || g || b) return `band pixel (${x}, ${y}) is ${r},${g},${b}, not black`;
        continue;
      }
      if (r !== g || g !== b) return `pixel (${x}, ${y}) is ${r},${g},${b}, not a grey`;
      if (x % 2 === 1 && r !== pic.grey(x - 1, y))
        return `pixel (${x}, ${y}) is ${r}, its left twin ${pic.grey(x - 1, y)}`;
      if ((y - BAND) % 2 === 1 && r !== pic.grey(x, y - 1) >> 1)
        return `pixel (${x}, ${y}) is ${r}, not half of ${pic.grey(x, y - 1)} above it`;
    }
  }
  return null;
}

const checkPicture = (pic) => assert.equal(pictureFault(pic), null);

// Grey levels on the full-bright lines of the centre half of the picture.
function centreLevels(pic) {
  const levels = new Set();
  for (let y = BAND + 96; y < SCREEN_H - BAND - 96; y += 2)
    for (let x = 160; x < 480; x += 2)
      levels.add(pic.grey(x, y));
  return levels.size;
}

describe('the web page', () => {
  test('waits for its start button over the poster: no music, no frames before the click', async () => {
    const { page, lines } = await web.open();
    assert.equal(await page.title(), 'Quendal by Tovu & Kestrow');
    assert.equal(await page.textContent('#caption'), 'Quendal by Tovu & Kestrow');
    assert.match(await page.textContent('#notice'), /^Photosensitivity warning: the show has flashing lights/);
    // A hundred browser frames, each a chance to run: about two seconds on an idle machine.
    await browserFrames(page, 100);
    assert.deepEqual(audioCallbacks(lines), [], 'the audio callback ran before the click');
    assert.equal(await framesDrawn(page), 0);
    // Around the notice and the button the poster shows, pixel for pixel.
    const poster = PNG.sync.read(readFileSync(join(SITE_DIR, 'poster.png')));
    const pic = await screenPicture(page);
    const canvasBox = await page.locator('#canvas').boundingBox();
    const intro = await page.locator('#intro').boundingBox();
    // The box's edges may fall between pixels and blend into the one beside them.
    const under = (v, start, size) => v >= Math.floor(start) - 1 && v <= Math.ceil(start + size);
    const underIntro = (x, y) => under(x + canvasBox.x, intro.x, intro.width) &&
      under(y + canvasBox.y, intro.y, intro.height);
    let shown = 0;
    for (let y = 0; y < SCREEN_H; y++)
      for (let x = 0; x < SCREEN_W; x++) {
        if (underIntro(x, y)) continue;
        const want = poster.data[(y * poster.width + x) * 4];
        if (pic.grey(x, y) !== want) assert.fail(`pixel (${x}, ${y}) is ${pic.grey(x, y)}, the poster's ${want}`);
        if (want) shown++;
      }
    assert.ok(shown > 10000, `only ${shown} lit poster pixels around the notice`);
    await page.close();
  });

  test('shows the demo after the click; neither that click nor an earlier Escape ends it', async () => {
    const { page, lines } = await startedPage({ escapeFirst: true });
    await drawsOn(page, 40);
    const pic = await screenPicture(page);
    checkPicture(pic);
    assert.ok(centreLevels(pic) >= 8, `the centre shows only ${centreLevels(pic)} grey levels`);
    assert.equal(await demoEnded(page), false, 'the start click ended the demo');
    await drawsOn(page, 50);
    checkPicture(await screenPicture(page));
    assert.equal(lines.filter((l) => l.text.startsWith('page error')).length, 0);
    // The bar under the picture, 640 px wide, shows the whole status and every button.
    for (const id of ['#status', '#pause', '#shot', '#fullscreen']) {
      const [scroll, client, right] = await page.$eval(id, (e) =>
        [e.scrollWidth, e.clientWidth, e.getBoundingClientRect().right]);
      assert.ok(scroll <= client && right <= SCREEN_W, `${id} is cut off: ${scroll} px in ${client}, ending at ${right}`);
    }
    assert.equal(await page.textContent('#status'), 'Escape or a click on the picture ends it');
    await page.close();
  });

  test('moves: two screenshots three seconds of the show apart differ', async () => {
      const { page } = await startedPage();
      await drawsOn(page, 25);
      const first = await screenPicture(page);
      await drawsOn(page, 75);   // three seconds of the show
      const second = await screenPicture(page);
      // At least 1% of the canvas's pixels: more than a counter or a cursor would change.
      const changed = differingPixels(first, second);
      assert.ok(changed > 0.01 * 320 * 192, `only ${changed} canvas pixels changed in 3 s`);
      await page.close();
    });

  test('runs the audio callback at the real-time rate once started', async () => {
    const { page, lines } = await startedPage();
    // The first buffers are asked for at once to fill the output queue; the steady
    // rate is measured from the first logged count past them.
    assert.ok(await until(() => audioCallbacks(lines).length >= 5, PATIENCE),
      `too few audio callbacks: ${JSON.stringify(audioCallbacks(lines))}`);
    const calls = audioCallbacks(lines).slice(1);
    const first = calls[0];
    const last = calls[calls.length - 1];
    const rate = ((last.count - first.count) * 1000) / (last.t - first.t);
    const expected = AUDIO_RATE / CALLBACK_SAMPLES;
    assert.ok(Math.abs(rate - expected) < 0.1 * expected,
      `${rate.toFixed(2)} audio callbacks a second, expected ${expected.toFixed(2)}`);
    await page.close();
  });

  // The frame clock is the music heard by the audio context's clock: each buffer of the
  // show plays from the context time it was started at, and is heard the context's
  // reported latency later (its output latency made up here, as a Bluetooth output would
  // report it), and the delay keys hold the picture back further.
  test('the frame clock follows the audio context\'s clock and its reported latency', async (t) => {
    const { page } = await web.open('', {
      init: () => {
        window.fakeOutputLatency = 0;
        Object.defineProperty(AudioContext.prototype, 'outputLatency', {
          configurable: true, get: () => window.fakeOutputLatency,
        });
        // Each buffer of the show as it is started: its context time and how many of the
        // show's buffers have been mixed with it.
        window.showBuffers = [];
        const start = AudioBufferSourceNode.prototype.start;
        AudioBufferSourceNode.prototype.start = function (when, ...rest) {
          window.audioContext = this.context;
          const mixed = window.Module?._web_audio_calls?.() ?? 0;
          if (mixed > (window.showBuffers.at(-1)?.mixed ?? 0)) window.showBuffers.push({ when, mixed });
          return start.call(this, when, ...rest);
        };
      },
    });
    await page.click('#start');
    await drawsOn(page, 25);
    // Frame time less the ticks of the show's sound heard now, by the context's clock.
    const behind = () => page.evaluate((samples) => {
      const context = window.audioContext;
      const delay = Number(/(-?\d+) ms/.exec(document.getElementById('status').textContent)?.[1] ?? 0);
      const heard = context.currentTime - context.baseLatency - context.outputLatency - delay / 1000;
      const buffer = window.showBuffers.findLast((b) => b.when <= heard);
      if (!buffer) return null;
      const sample = (buffer.mixed - 1) * samples + (heard - buffer.when) * context.sampleRate;
      return Module._web_frame_time() - sample / (context.sampleRate / 50);
    }, CALLBACK_SAMPLES);
    // Within three ticks: the context's time moves in its rendering quanta and the frame
    // time once a browser frame.
    const settled = async (what) => {
      const calls = await page.evaluate(() => Module._web_audio_calls());
      assert.ok(await until(async () => (await page.evaluate(() => Module._web_audio_calls())) >= calls + 20,
        PATIENCE), 'the music stopped');
      const off = await behind();
      assert.ok(off !== null && Math.abs(off) <= 3, `${what}: the frame time is ${off?.toFixed(1)} ticks off`);
      t.diagnostic(`${what}: the frame time is ${off.toFixed(2)} ticks off the music heard`);
    };
    await settled('as reported');
    await page.evaluate(() => { window.fakeOutputLatency = 0.4; });
    await settled('with 400 ms of output latency');
    for (let i = 0; i < 10; i++) await page.keyboard.press('k');
    assert.equal(await page.textContent('#status'), 'Audio delay 100 ms');
    await settled('with 100 ms of delay');
    await page.close();
  });

  test('plays the song sample for sample as the desktop mixes it', async () => {
    const { page } = await startedPage();
    const buffers = () => page.evaluate(() => window.heardSamples.length);
    assert.ok(await until(async () => (await buffers()) >= HEARD_BUFFERS, PATIENCE),
      'the page played too few buffers');
    const heard = await heardSamples(page);
    const rendered = renderedSamples(heard.length);
    const first = heard.findIndex((v, i) => v !== rendered[i]);
    assert.equal(first, -1, `sample ${first} is ${heard[first]} in the page, ${rendered[first]} rendered`);
    assert.ok(heard.some((v) => Math.abs(v) > 1000), 'the page played near silence');
    await page.close();
  });

  for (const [how, end] of [
    ['Escape', (page) => page.keyboard.press('Escape')],
    ['a click on the picture', (page) => page.mouse.click(SCREEN_W / 2, SCREEN_H / 2)],
  ]) {
    test(`ends on ${how}, keeping its last picture and stopping the music`, async () => {
      const { page, lines } = await startedPage();
      await end(page);
      assert.ok(await until(() => demoEnded(page), PATIENCE), `the demo did not end on ${how}`);
      assert.equal(await page.textContent('#status'), 'The end');
      const drawn = await framesDrawn(page);
      const heard = audioCallbacks(lines).length;
      await browserFrames(page, 120);
      assert.equal(await framesDrawn(page), drawn, 'frames are drawn after the end');
      assert.equal(audioCallbacks(lines).length, heard, 'the audio callback runs after the end');
      const pic = await screenPicture(page);
      checkPicture(pic);
      assert.ok(centreLevels(pic) >= 8, 'the last picture is gone');
      await page.close();
    });
  }
});
