// The page's controls in headless Chromium: a link to a moment starts there, the position
// bar and the keys jump, each landing on the very frame the native capture draws there; a
// hidden tab pauses the music and the picture together; the volume keys and mute act on
// what is heard; the screenshot button downloads the picture on the canvas; after the end
// the show plays again, the same.
import assert from 'node:assert/strict';
import { readFile } from 'node:fs/promises';
import { after, before, describe, test } from 'node:test';
import { PNG } from 'pngjs';
import {
  audioCallbacks, checkPrerequisites, demoEnded, framesDrawn, jumpFrames, launchBrowser, openPage,
  screenPicture, sleep, startServer, stillDigest, until,
} from './harness.mjs';

let server;
let browser;
const stills = new Map();
const still = (position) => {
  if (!stills.has(position)) stills.set(position, stillDigest(position));
  return stills.get(position);
};

before(async () => {
  checkPrerequisites();
  server = await startServer();
  browser = await launchBrowser();
});

after(async () => {
  await browser?.close();
  server?.close();
});

// Opens the page with the address fragment, starts it and waits for its first frame.
async function started(fragment = '') {
  const opened = await openPage(browser.context, server.url + fragment);
  await opened.page.click('#start');
  await landed(opened.page, 1);
  return opened;
}

// Waits for the first frame after the count-th start or jump; returns it.
async function landed(page, count) {
  assert.ok(await until(async () => (await jumpFrames(page)).length >= count, 15000),
    `no frame drawn after jump ${count}`);
  return (await jumpFrames(page))[count - 1];
}

const where = (page) => page.textContent('#where');

// The audio buffers mixed, in 20-ms ticks (882 samples each), ahead of the frame clock.
async function musicLead(page) {
  return page.evaluate(() => (Module._web_audio_calls() * 2048) / 882 - Module._web_frame_time());
}

describe('the page\'s controls', () => {
  // The page's start is the native capture's frame there, and so is its own jump to the
  // same place (a link to it followed while the show runs).
  test('#t=1100 starts in scene 5, #t=1700 in scene 8 on the frame the capture draws there', async () => {
    for (const [position, scene, name] of [[1100, 5, 'Plasma'], [1700, 8, 'Gears']]) {
      const { page } = await openPage(browser.context, server.url + '#t=' + position);
      assert.equal(await page.textContent('#hint'), `It starts at ${position}, in scene ${scene}, ${name}.`);
      await page.click('#start');
      const first = await landed(page, 1);
      assert.equal(first.position, position);
      assert.equal(first.digest, still(position), `the first frame differs from --still ${position}`);
      await page.evaluate(() => { location.hash = '#t=0'; });
      await landed(page, 2);
      await page.evaluate((p) => { location.hash = '#t=' + p; }, position);
      assert.deepEqual(await landed(page, 3), first, 'a jump to the start position lands elsewhere');
      assert.match(await where(page), new RegExp(`^Scene ${scene} · ${name} · ${Math.floor(position / 100)}\\d\\d$`));
      assert.match(await page.getAttribute('#moment', 'href'), new RegExp(`^#t=${Math.floor(position / 100)}\\d\\d$`));
      await page.close();
    }
  });

  for (const bad of ['abc', '99999', '-5']) {
    test(`#t=${bad} says why and starts from the beginning`, async () => {
      const { page } = await openPage(browser.context, server.url + '#t=' + bad);
      assert.match(await page.textContent('#hint'), new RegExp(`"t=${bad}", which is no position of the show`));
      await page.click('#start');
      const first = await landed(page, 1);
      assert.ok(first.position >= 0 && first.position < 100, `the first frame is at ${first.position}`);
      await page.close();
    });
  }

  test('the bar and the keys jump, landing on the capture\'s frames', async () => {
    const { page } = await started();
    await sleep(500);
    // A mark at every scene's first row, named after the scene as the demo's table names it.
    assert.deepEqual(await page.$$eval('.mark', (marks) => marks.map((m) => m.title)), [
      'Scene 1: Wrecking ball (0)', 'Scene 2: Punch (348)', 'Scene 3: Steam engine (400)', 'Scene 4: Hand (600)',
      'Scene 5: Plasma (800)', 'Scene 6: Ball letters (1200)', 'Scene 7: Blessing (1400)', 'Scene 8: Gears (1600)',
      'Scene 9: Hammer (2000)', 'Scene 10: Final picture (2400)',
    ]);
    // A scene's mark: that scene's first row.
    await page.click('.mark[data-position="1400"]');
    let frame = await landed(page, 2);
    assert.deepEqual([frame.position, frame.digest], [1400, still(1400)]);
    assert.match(await where(page), /^Scene 7 · Blessing · 14\d\d$/);
    // Right: the next scene's start; Left within its first second: back to the previous
    // scene's start (the stills are made after, as they take a while).
    await page.keyboard.press('ArrowRight');
    const right = await landed(page, 3);
    await page.keyboard.press('ArrowLeft');
    const left = await landed(page, 4);
    assert.deepEqual([right.position, right.digest], [1600, still(1600)]);
    assert.deepEqual([left.position, left.digest], [1400, still(1400)]);
    // Three quarters along the bar: row 1236 of the show's 1648 (order 19 row 20), give or
    // take the rows of a pixel.
    const box = await page.locator('#track').boundingBox();
    await page.mouse.click(box.x + box.width * 0.75, box.y + box.height / 2);
    frame = await landed(page, 5);
    const row = Math.floor(frame.position / 100) * 64 + (frame.position % 100);
    assert.ok(Math.abs(row - 1236) <= Math.ceil(1648 / box.width), `three quarters along the bar is ${frame.position}`);
    assert.equal(frame.digest, still(frame.position));
    await page.keyboard.press('Home');
    frame = await landed(page, 6);
    assert.equal(frame.digest, (await jumpFrames(page))[0].digest, 'Home shows another first frame');
    assert.equal(await demoEnded(page), false);
    await page.close();
  });

  test('a hidden tab pauses the music and the picture, which go on in step when it is shown', async () => {
    const { page, lines } = await started();
    assert.ok(await until(async () => (await framesDrawn(page)) > 50, 10000), 'too few frames drawn');
    const setHidden = (hidden) => page.evaluate((h) => {
      Object.defineProperty(document, 'hidden', { configurable: true, get: () => h });
      Object.defineProperty(document, 'visibilityState', { configurable: true, get: () => (h ? 'hidden' : 'visible') });
      document.dispatchEvent(new Event('visibilitychange'));
    }, hidden);
    const leadBefore = await musicLead(page);
    await setHidden(true);
    const frames = await framesDrawn(page);
    const calls = await page.evaluate(() => Module._web_audio_calls());
    await sleep(2000);
    assert.equal(await page.evaluate(() => Module._web_paused()), 1);
    assert.equal(await framesDrawn(page), frames, 'frames drawn in a hidden tab');
    assert.equal(await page.evaluate(() => Module._web_audio_calls()), calls, 'music mixed in a hidden tab');
    assert.equal(await page.textContent('#status'), 'Paused');
    await setHidden(false);
    await sleep(2000);
    assert.equal(await page.evaluate(() => Module._web_paused()), 0);
    assert.ok((await framesDrawn(page)) > frames + 20, 'the picture did not go on');
    assert.ok(audioCallbacks(lines).at(-1).count > calls, 'the music did not go on');
    // Two seconds hidden would put the music 100 ticks ahead of the picture; a buffer or
    // two of the browser's queue (2.3 ticks each) is all the lead may change.
    const leadAfter = await musicLead(page);
    assert.ok(Math.abs(leadAfter - leadBefore) < 7, `the music leads by ${leadAfter.toFixed(1)} ticks, ` +
      `${leadBefore.toFixed(1)} before the tab was hidden`);
    await page.close();
  });

  test('Space pauses and the screenshot button downloads the picture on the canvas', async () => {
    const { page } = await started('#t=750');
    await sleep(500);
    await page.keyboard.press('Space');
    assert.equal(await page.evaluate(() => Module._web_paused()), 1);
    await sleep(300);
    const position = await page.evaluate(() => Module._web_position());
    const [download] = await Promise.all([page.waitForEvent('download'), page.click('#shot')]);
    assert.equal(download.suggestedFilename(), `quendal-${position}.png`);
    const png = PNG.sync.read(await readFile(await download.path()));
    const shown = await screenPicture(page);
    assert.deepEqual([png.width, png.height], [640, 480]);
    let differing = 0;
    for (let y = 0; y < 480; y++)
      for (let x = 0; x < 640; x++)
        if (png.data[(y * 640 + x) * 4] !== shown.grey(x, y)) differing++;
    assert.equal(differing, 0, 'the downloaded picture is not the one shown');
    await page.keyboard.press('Space');
    assert.equal(await page.evaluate(() => Module._web_paused()), 0);
    await page.close();
  });

  test('Down, M and Up set the volume of what is heard; M mutes it', async () => {
    const { page } = await started('#t=1700');
    // The loudest sample of every buffer played from now on.
    await page.evaluate(() => {
      window.peaks = [];
      const start = AudioBufferSourceNode.prototype.start;
      AudioBufferSourceNode.prototype.start = function (...args) {
        if (this.buffer) window.peaks.push(Math.max(...this.buffer.getChannelData(0).map(Math.abs)));
        return start.apply(this, args);
      };
    });
    const played = async (ms) => {
      await page.evaluate(() => { window.peaks = []; });
      await sleep(ms);
      return page.evaluate(() => window.peaks);
    };
    assert.ok(Math.max(...(await played(1000))) > 0.05, 'the music is too quiet to tell');
    for (const [key, shown] of [['ArrowDown', 'Volume 9/10'], ['m', 'Muted']]) {
      await page.keyboard.press(key);
      assert.equal(await page.textContent('#status'), shown);
    }
    // Buffers mixed before the key may still be queued for a moment.
    await sleep(500);
    const muted = await played(1000);
    assert.ok(muted.length > 10 && muted.every((p) => p === 0), `sound while muted: ${muted}`);
    for (const [key, shown] of [['m', 'Volume 9/10'], ['ArrowUp', 'Volume 10/10']]) {
      await page.keyboard.press(key);
      assert.equal(await page.textContent('#status'), shown);
    }
    await sleep(500);
    assert.ok(Math.max(...(await played(1000))) > 0.05, 'no sound after M again');
    await page.close();
  });

  test('after the end it plays again from the beginning, the same', async () => {
    const { page } = await started();
    await sleep(1000);
    await page.keyboard.press('Escape');
    assert.ok(await until(() => demoEnded(page), 2000), 'the demo did not end on Escape');
    assert.equal(await page.isVisible('#again'), true, 'no Play again after the end');
    await page.click('#again');
    const again = await landed(page, 2);
    const first = (await jumpFrames(page))[0];
    assert.deepEqual(again, first, 'the second pass starts on another frame');
    assert.ok(await until(async () => (await framesDrawn(page)) > 20, 5000), 'the second pass draws nothing');
    assert.equal(await demoEnded(page), false);
    assert.equal(await page.isVisible('#again'), false);
    await page.close();
  });
});
