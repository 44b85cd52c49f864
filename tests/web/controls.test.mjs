// The page's controls in headless Chromium: a link to a moment starts there, the position
// bar and the keys jump, each landing on the very frame the native capture draws there; a
// hidden tab pauses the music and the picture together; the volume keys and mute act on
// what is heard; the screenshot button downloads the picture on the canvas; after the end
// the show plays again, the same.
import assert from 'node:assert/strict';
import { readFile } from 'node:fs/promises';
import { join } from 'node:path';
import { describe, test } from 'node:test';
import { PNG } from 'pngjs';
import {
  NATIVE_BUILD_DIR, PATIENCE, SITE_DIR, audioCallbacks, browserFrames, demoEnded, drawsOn, framesDrawn, jumpFrames,
  screenPicture, sharedBrowser, stillDigest, until,
} from './harness.mjs';

const web = sharedBrowser();
const stills = new Map();
const still = (position) => {
  if (!stills.has(position)) stills.set(position, stillDigest(position));
  return stills.get(position);
};

// Does what starts or jumps the show and waits for the first frame after it, drawn at
// position when one is named (a frame drawn elsewhere, as an earlier jump's, does not
// count); returns that frame. A jump lands on the first frame drawn at or after the
// position it names: only a scene's first row is sure to have one of its own.
async function landed(page, action, position) {
  const before = (await jumpFrames(page)).length;
  await action();
  let frame;
  const there = async () => {
    frame = (await jumpFrames(page)).slice(before).find((f) => position === undefined || f.position === position);
    return frame !== undefined;
  };
  assert.ok(await until(there, PATIENCE), `no frame drawn${position === undefined ? '' : ` at ${position}`} ` +
    `after jump ${before + 1}: ${JSON.stringify((await jumpFrames(page)).map((f) => f.position))}`);
  return frame;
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
      const { page } = await web.open('#t=' + position);
      assert.equal(await page.textContent('#hint'), `It starts at ${position}, in scene ${scene}, ${name}.`);
      const first = await landed(page, () => page.click('#start'), position);
      assert.equal(first.digest, still(position), `the first frame differs from --still ${position}`);
      await landed(page, () => page.evaluate(() => { location.hash = '#t=0'; }));
      const again = await landed(page, () => page.evaluate((p) => { location.hash = '#t=' + p; }, position), position);
      assert.deepEqual(again, first, 'a jump to the start position lands on another frame');
      // The page names the picture on the canvas on its own next browser frame.
      const named = new RegExp(`^Scene ${scene} · ${name} · ${Math.floor(position / 100)}\\d\\d$`);
      await until(async () => named.test(await where(page)), PATIENCE);
      assert.match(await where(page), named);
      assert.match(await page.getAttribute('#moment', 'href'), new RegExp(`^#t=${Math.floor(position / 100)}\\d\\d$`));
      await page.close();
    }
  });

  for (const bad of ['abc', '99999', '-5']) {
    test(`#t=${bad} says why and starts from the beginning`, async () => {
      const { page } = await web.open('#t=' + bad);
      assert.match(await page.textContent('#hint'), new RegExp(`"t=${bad}", which is no position of the show`));
      const first = await landed(page, () => page.click('#start'));
      assert.ok(first.position >= 0 && first.position < 100, `the first frame is at ${first.position}`);
      await page.close();
    });
  }

  test('the bar and the keys jump, landing on the capture\'s frames', async () => {
    const { page } = await web.start();
    // A mark at every scene's first row, named after the scene as the demo's table names it.
    assert.deepEqual(await page.$$eval('.mark', (marks) => marks.map((m) => m.title)), [
      'Scene 1: Wrecking ball (0)', 'Scene 2: Punch (348)', 'Scene 3: Steam engine (400)', 'Scene 4: Hand (600)',
      'Scene 5: Plasma (800)', 'Scene 6: Ball letters (1200)', 'Scene 7: Blessing (1400)', 'Scene 8: Gears (1600)',
      'Scene 9: Hammer (2000)', 'Scene 10: Final picture (2400)',
    ]);
    // Paused, the frame clock stands: Left comes within the scene's first second however
    // slowly the browser runs, and every jump still shows where it landed.
    await page.keyboard.press('Space');
    assert.equal(await page.evaluate(() => Module._web_paused()), 1);
    // A scene's mark: that scene's first row.
    let frame = await landed(page, () => page.click('.mark[data-position="1400"]'), 1400);
    assert.equal(frame.digest, still(1400));
    assert.match(await where(page), /^Scene 7 · Blessing · 14\d\d$/);
    // Right: the next scene's start; Left within its first second: back to the previous
    // scene's start (the stills are made after, as they take a while).
    const right = await landed(page, () => page.keyboard.press('ArrowRight'), 1600);
    const left = await landed(page, () => page.keyboard.press('ArrowLeft'), 1400);
    assert.equal(right.digest, still(1600));
    assert.equal(left.digest, still(1400));
    // Three quarters along the bar: row 1236 of the show's 1648 (order 19 row 20), give or
    // take the rows of a pixel.
    const box = await page.locator('#track').boundingBox();
    frame = await landed(page, () => page.mouse.click(box.x + box.width * 0.75, box.y + box.height / 2));
    const row = Math.floor(frame.position / 100) * 64 + (frame.position % 100);
    assert.ok(Math.abs(row - 1236) <= Math.ceil(1648 / box.width), `three quarters along the bar is ${frame.position}`);
    assert.equal(frame.digest, still(frame.position));
    // Paused, Home shows the show's first frame, which comes two ticks after its start, and
    // stays paused; and so it does running.
    frame = await landed(page, () => page.keyboard.press('Home'));
    assert.equal(frame.digest, still(0), 'Home while paused shows another first frame');
    assert.equal(await page.evaluate(() => Module._web_paused()), 1, 'Home ended the pause');
    await page.keyboard.press('Space');
    frame = await landed(page, () => page.keyboard.press('Home'));
    assert.equal(frame.digest, still(0), 'Home shows another first frame');
    assert.equal(await demoEnded(page), false);
    await page.close();
  });

  // Every jump draws a new picture; the page keeps none of them. Measured on the page as
  // users get it, without the tests' own record of the frames.
  test('jumps leave the page\'s memory as it was', async () => {
    const { page } = await web.open('', { record: false });
    await page.click('#start');
    assert.ok(await until(async () => (await framesDrawn(page)) > 0, PATIENCE), 'no frame drawn');
    // Paused, each jump shows where it landed and stays there.
    await page.keyboard.press('Space');
    const cdp = await page.context().newCDPSession(page);
    const used = async () => {
      await cdp.send('HeapProfiler.collectGarbage');
      const heap = await cdp.send('Runtime.getHeapUsage');
      assert.equal(typeof heap.backingStorageSize, 'number', 'the browser does not tell its array buffers\' memory');
      return heap.usedSize + heap.backingStorageSize;
    };
    const jumps = async (count) => {
      for (let i = 0; i < count; i++) {
        const to = i % 2 ? 1400 : 1600;
        await page.evaluate((p) => Module._web_seek(p), to);
        assert.ok(await until(async () => (await page.evaluate(() => Module._web_position())) === to, PATIENCE),
          `the jump to ${to} did not land`);   // a scene's first row
      }
    };
    await jumps(4);
    const before = await used();
    await jumps(40);
    const grown = (await used()) - before;
    // A copy of the canvas is 1.2 MB: forty would be 48 MB.
    assert.ok(grown < 8e6, `forty jumps left ${(grown / 1e6).toFixed(1)} MB more in use`);
    await cdp.detach();
    await page.close();
  });

  test('a hidden tab pauses the music and the picture, which go on in step when it is shown', async () => {
    const { page, lines } = await web.start();
    assert.ok(await until(async () => (await framesDrawn(page)) > 50, PATIENCE), 'too few frames drawn');
    const setHidden = (hidden) => page.evaluate((h) => {
      Object.defineProperty(document, 'hidden', { configurable: true, get: () => h });
      Object.defineProperty(document, 'visibilityState', { configurable: true, get: () => (h ? 'hidden' : 'visible') });
      document.dispatchEvent(new Event('visibilitychange'));
    }, hidden);
    const leadBefore = await musicLead(page);
    await setHidden(true);
    const frames = await framesDrawn(page);
    const calls = await page.evaluate(() => Module._web_audio_calls());
    // A hundred browser frames: about two seconds on an idle machine.
    await browserFrames(page, 100);
    assert.equal(await page.evaluate(() => Module._web_paused()), 1);
    assert.equal(await framesDrawn(page), frames, 'frames drawn in a hidden tab');
    assert.equal(await page.evaluate(() => Module._web_audio_calls()), calls, 'music mixed in a hidden tab');
    assert.equal(await page.textContent('#status'), 'Paused');
    await setHidden(false);
    assert.equal(await page.evaluate(() => Module._web_paused()), 0);
    await drawsOn(page, 50);
    assert.ok(await until(() => audioCallbacks(lines).at(-1).count > calls, PATIENCE), 'the music did not go on');
    // Two seconds hidden would put the music 100 ticks ahead of the picture; a buffer or
    // two of the browser's queue (2.3 ticks each) is all the lead may change.
    const leadAfter = await musicLead(page);
    assert.ok(Math.abs(leadAfter - leadBefore) < 7, `the music leads by ${leadAfter.toFixed(1)} ticks, ` +
      `${leadBefore.toFixed(1)} before the tab was hidden`);
    await page.close();
  });

  test('Space pauses and the screenshot button downloads the picture on the canvas', async () => {
    const { page } = await web.start('#t=750');
    await page.keyboard.press('Space');
    assert.equal(await page.evaluate(() => Module._web_paused()), 1);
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
    const { page } = await web.start('#t=1700');
    // The loudest sample of every buffer played from now on; each buffer is handed to the
    // browser as soon as it is mixed.
    await page.evaluate(() => {
      window.peaks = [];
      const start = AudioBufferSourceNode.prototype.start;
      AudioBufferSourceNode.prototype.start = function (...args) {
        if (this.buffer) window.peaks.push(Math.max(...this.buffer.getChannelData(0).map(Math.abs)));
        return start.apply(this, args);
      };
    });
    // The peaks of the next count buffers after two more, which may have been mixed
    // while the key was on its way.
    const played = async (count) => {
      await page.evaluate(() => { window.peaks = []; });
      assert.ok(await until(async () => (await page.evaluate(() => window.peaks.length)) >= count + 2, PATIENCE),
        'the music stopped');
      return (await page.evaluate(() => window.peaks)).slice(2);
    };
    assert.ok(Math.max(...(await played(20))) > 0.05, 'the music is too quiet to tell');
    for (const [key, shown] of [['ArrowDown', 'Volume 9/10'], ['m', 'Muted']]) {
      await page.keyboard.press(key);
      assert.equal(await page.textContent('#status'), shown);
    }
    const muted = await played(20);
    assert.ok(muted.every((p) => p === 0), `sound while muted: ${muted}`);
    for (const [key, shown] of [['m', 'Volume 9/10'], ['ArrowUp', 'Volume 10/10']]) {
      await page.keyboard.press(key);
      assert.equal(await page.textContent('#status'), shown);
    }
    assert.ok(Math.max(...(await played(20))) > 0.05, 'no sound after M again');
    await page.close();
  });

  // A module that never reaches the show's end: the page's start-up makes its landings in a
  // bounded run of the show and offers Start, the show plays, and a jump far ahead lands
  // where that run could take it. The module lies whole in the page's data package.
  const spoilers = {
    'speed 0 on its first row': (data, at) => {
      const channels = data[at + 1080] - 48;   // "8CHN"
      const cell = at + 1084 + data[at + 952] * 64 * channels * 4 + (channels - 1) * 4;
      data[cell + 2] = (data[cell + 2] & 0xf0) | 0x0f;
      data[cell + 3] = 0;
    },
    'a song of one order': (data, at) => { data[at + 950] = 1; },
  };
  for (const [name, spoil] of Object.entries(spoilers)) {
    test(`a module with ${name} starts, plays and jumps without freezing`, async () => {
      const data = Buffer.from(await readFile(join(SITE_DIR, 'demo.data')));
      const at = data.indexOf(await readFile(join(NATIVE_BUILD_DIR, 'data/tehas2.mod')));
      assert.ok(at >= 0, 'no module in the data package');
      assert.equal(data.toString('latin1', at + 1081, at + 1084), 'CHN');
      spoil(data, at);
      const { page } = await web.open('', { data });
      const first = await landed(page, () => page.click('#start'));
      assert.ok(first.position >= 0 && first.position < 100, `the first frame is at ${first.position}`);
      await drawsOn(page, 5);
      const far = await landed(page, () => page.evaluate(() => Module._web_seek(2000)));
      assert.ok(far.position < 100, `the jump landed at ${far.position}, where the song never goes`);
      await drawsOn(page, 5);
      assert.equal(await demoEnded(page), false);
      await page.close();
    });
  }

  test('after the end it plays again from the beginning, the same show', async () => {
    const { page } = await web.start();
    await drawsOn(page, 25);
    await page.keyboard.press('Escape');
    assert.ok(await until(() => demoEnded(page), PATIENCE), 'the demo did not end on Escape');
    assert.equal(await page.isVisible('#again'), true, 'no Play again after the end');
    // Where a start's first frame falls depends on how much music the browser mixed before
    // its first pass. The jumps land on the very frames of the show, made anew for the
    // second pass by its own start-up: Home shows the show's first frame again.
    await landed(page, () => page.click('#again'));
    assert.ok(await until(async () => (await framesDrawn(page)) > 20, PATIENCE), 'the second pass draws nothing');
    const home = await landed(page, () => page.keyboard.press('Home'));
    assert.equal(home.digest, still(0), 'the second pass is another show');
    assert.equal(await demoEnded(page), false);
    assert.equal(await page.isVisible('#again'), false);
    await page.close();
  });
});
