// The page whose sound stops: its audio context suspended or closed from outside (the test
// holds every context the page makes), in headless Chromium and in Firefox ESR playing into
// a PulseAudio server of the test's own, and Firefox with no sound output at all, whose
// context never runs. The show goes on by the page's own clock, the bar says there is no
// sound, the position bar still jumps, and the viewer's next click or key brings the sound
// back where the browser lets it.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import {
  PATIENCE, browserFrames, checkPrerequisites, drawsOn, launchFirefox, sharedBrowser, startSoundServer, until,
} from './harness.mjs';

const web = sharedBrowser();
let firefoxSound;   // the PulseAudio server Firefox plays into
const firefoxes = new Map();

before(async () => {
  checkPrerequisites({ firefox: true });
  firefoxSound = await startSoundServer();
});

after(async () => {
  for (const firefox of firefoxes.values()) await firefox.close();
  await firefoxSound?.close();
});

// Every audio context the page makes, kept where the test can reach it.
function keepAudioContexts() {
  window.audioContexts = [];
  const Made = window.AudioContext;
  window.AudioContext = class extends Made {
    constructor(...args) {
      super(...args);
      window.audioContexts.push(this);
    }
  };
}

// The page in a browser (Chromium, Firefox with the test's sound server, or Firefox with no
// sound output), the test's init script run before its own, its console kept.
const BROWSERS = {
  Chromium: async () => {
    const page = await web.browser.context.newPage();
    await page.addInitScript(keepAudioContexts);
    return { page, url: web.server.url };
  },
  Firefox: (sound) => async () => {
    const key = sound ? 'sound' : 'none';
    if (!firefoxes.has(key)) firefoxes.set(key, await launchFirefox({ sound: sound ? firefoxSound : null }));
    const page = await firefoxes.get(key).browser.newPage();
    await page.evaluateOnNewDocument(keepAudioContexts);
    return { page, url: web.server.url };
  },
};

async function openIn(browser) {
  const { page, url } = await browser();
  const lines = [];
  page.on('console', (m) => lines.push(m.text()));
  page.on('pageerror', (e) => lines.push(`page error: ${e.message}`));
  await page.goto(url);
  await page.waitForSelector('#start:not([disabled])', { timeout: PATIENCE });
  return { page, lines };
}

const read = (page) => page.evaluate(() => ({
  position: Module._web_position(),
  calls: Module._web_audio_calls(),
  drawn: Module._web_frames_drawn(),
  note: document.getElementById('sound')?.hidden === false ? document.getElementById('sound').textContent : null,
  contexts: window.audioContexts.map((c) => c.state),
}));

// Waits until what the page reads meets ok; fails with what it read last.
async function reads(page, what, ok) {
  let last;
  const met = await until(async () => ok((last = await read(page))), PATIENCE);
  assert.ok(met, `${what}: ${JSON.stringify(last)}`);
  return last;
}

// The show moves on from where it stands: a later position is drawn.
const movesOn = async (page, what) => {
  const { position } = await read(page);
  return reads(page, what, (r) => r.position > position);
};

const NO_SOUND = /^No sound: the browser does not play it\. A key or a click here tries again\.$/;
const CLOSED_WARNING = /AudioBufferSourceNode is not useful when context is closed/;

// The viewer's wake: a key (Up, the volume at its top already), or a click on the position
// bar three quarters along, which jumps there too.
const WAKES = {
  key: async (page) => {
    await page.keyboard.press('ArrowUp');
    return null;
  },
  click: async (page) => {
    const box = await page.evaluate(() => {
      const r = document.getElementById('track').getBoundingClientRect();
      return { x: r.x, y: r.y, width: r.width, height: r.height };
    });
    await page.mouse.click(box.x + box.width * 0.75, box.y + box.height / 2);
    return 1900;   // row 1236 of 1648: order 19, row 20, give or take a pixel's rows
  },
};

const CASES = [
  { name: 'Chromium, suspended from outside, a key', browser: BROWSERS.Chromium, stop: 'suspend', wake: 'key' },
  { name: 'Chromium, closed from outside, a click on the bar', browser: BROWSERS.Chromium, stop: 'close', wake: 'click' },
  { name: 'Firefox with sound, suspended from outside, a key', browser: BROWSERS.Firefox(true), stop: 'suspend', wake: 'key' },
  { name: 'Firefox with sound, closed from outside, a click on the bar', browser: BROWSERS.Firefox(true), stop: 'close', wake: 'click' },
  { name: 'Firefox with no sound output, a click on the bar', browser: BROWSERS.Firefox(false), stop: null, wake: 'click' },
];

describe('the page without its sound', () => {
  for (const { name, browser, stop, wake } of CASES) {
    test(name, async (t) => {
      const { page, lines } = await openIn(browser);
      await page.click('#start');
      if (stop) {
        // The show plays with its sound: the music is mixed on, the pictures follow it.
        await reads(page, 'no sound after Start', (r) => r.calls >= 10 && r.drawn >= 10 &&
          r.contexts.at(-1) === 'running' && r.note === null);
        await page.evaluate((how) => { window.audioContexts.at(-1)[how](); }, stop);
      }
      const stopped = performance.now();
      let noted = null;
      const note = until(async () => NO_SOUND.test((await read(page)).note ?? '') && (noted = performance.now()), PATIENCE);
      // The show goes on by the page's own clock: fifty frames are two seconds of the show
      // at least, far more than the sound queued when it stopped. The bar says so.
      await drawsOn(page, 50);
      assert.ok(await note, `no word of the lost sound: ${JSON.stringify(await read(page))}`);
      t.diagnostic(`the bar said so ${Math.round(noted - stopped)} ms after the sound stopped`);
      await movesOn(page, 'the show stands without its sound');
      // Nothing more is played on a closed context.
      const warned = lines.filter((l) => CLOSED_WARNING.test(l)).length;
      await browserFrames(page, 60);
      assert.equal(lines.filter((l) => CLOSED_WARNING.test(l)).length, warned, 'sound is still played on a closed context');

      const before = await read(page);
      const jump = await WAKES[wake](page);
      if (jump !== null) {
        const landed = await reads(page, 'the click on the bar did not land', (r) => Math.abs(r.position - jump) < 100);
        await reads(page, 'the show stands where the click landed', (r) => r.position > landed.position);
      }
      if (stop) {
        // The sound comes back on the page's context, or a new one, and the show goes on
        // with it.
        const back = await reads(page, 'the sound did not come back', (r) => r.note === null &&
          r.contexts.at(-1) === 'running' && r.calls >= before.calls + 10);
        assert.equal(back.contexts.length, stop === 'close' ? 2 : 1, `contexts: ${back.contexts}`);
      } else {
        await browserFrames(page, 60);
        assert.match((await read(page)).note ?? '', NO_SOUND, 'the page says it plays sound where it has none');
      }
      await movesOn(page, 'the show stands after the wake');
      assert.equal(lines.filter((l) => l.startsWith('page error')).length, 0);
      await page.close();
    });
  }
});
