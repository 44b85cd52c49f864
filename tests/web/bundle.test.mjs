// The web bundle as a host serves it: precompressed copies that decompress to their
// files, the page working from a folder deep below the host's root with everything it
// loads under 1 MB, and a message instead of "Loading…" when it cannot start.
import assert from 'node:assert/strict';
import { cpSync, mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync, statSync, truncateSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, describe, test } from 'node:test';
import { pathToFileURL } from 'node:url';
import { brotliDecompressSync, gunzipSync } from 'node:zlib';
import {
  COMPRESS_OVER, PAGE_FILES, PATIENCE, SITE_DIR, differingPixels, drawsOn,
  openPage, screenPicture, sharedBrowser, startServer,
} from './harness.mjs';

const MAX_TRANSFER = 1e6;   // bytes, everything the page loads as the host sends it

// Each test serves a copy of the bundle of its own.
const web = sharedBrowser({ server: false });
const temporary = [];

after(() => {
  for (const dir of temporary) rmSync(dir, { recursive: true, force: true });
});

// A copy of the bundle at below/ inside a new temporary folder, without the files named
// in missing and with those in halved cut to their first half (neither with compressed
// copies); returns the temporary folder.
function copyBundle(below, missing = [], halved = []) {
  const root = mkdtempSync(join(tmpdir(), 'demo-web-'));
  temporary.push(root);
  const dir = join(root, below);
  mkdirSync(dir, { recursive: true });
  cpSync(SITE_DIR, dir, { recursive: true });
  for (const name of [...missing, ...halved])
    for (const suffix of ['.gz', '.br']) rmSync(join(dir, name + suffix), { force: true });
  for (const name of missing) rmSync(join(dir, name), { force: true });
  for (const name of halved) truncateSync(join(dir, name), Math.floor(statSync(join(dir, name)).size / 2));
  return root;
}

describe('the web bundle', () => {
  test('holds a .gz and a .br beside every file over 10 KiB, each decompressing to it', () => {
    const names = readdirSync(SITE_DIR);
    const originals = names.filter((n) => !n.endsWith('.gz') && !n.endsWith('.br'));
    assert.deepEqual(originals.sort(), [...PAGE_FILES].sort());
    let compressed = 0;
    for (const name of originals) {
      const raw = readFileSync(join(SITE_DIR, name));
      if (raw.length <= COMPRESS_OVER) continue;
      for (const [suffix, decompress] of [['.gz', gunzipSync], ['.br', brotliDecompressSync]]) {
        assert.ok(names.includes(name + suffix), `${name} (${raw.length} bytes) has no ${name + suffix}`);
        const packed = readFileSync(join(SITE_DIR, name + suffix));
        assert.ok(decompress(packed).equals(raw), `${name + suffix} does not decompress to ${name}`);
        assert.ok(packed.length < raw.length, `${name + suffix} is no smaller than ${name}`);
        compressed++;
      }
    }
    // demo.js, demo.wasm and demo.data are far over the limit.
    assert.ok(compressed >= 6, `only ${compressed} compressed copies`);
    // Every compressed copy belongs to a file over the limit.
    for (const name of names.filter((n) => n.endsWith('.gz') || n.endsWith('.br')))
      assert.ok(statSync(join(SITE_DIR, name.slice(0, -3))).size > COMPRESS_OVER, `${name} is left over`);
  });

  test('served from a subpath: loads only from there, under 1 MB, starts and moves', async () => {
    const root = copyBundle('sub/path');
    const server = await startServer(root);
    try {
      const { page } = await openPage(web.browser.context, `${server.url}sub/path/`);
      const outside = server.requests.filter((p) => !p.startsWith('/sub/path/'));
      assert.deepEqual(outside, [], 'the page asked for files outside its folder');
      // What the browser received over the wire: the page and every file it loaded.
      const sizes = await page.evaluate(() =>
        [...performance.getEntriesByType('navigation'), ...performance.getEntriesByType('resource')]
          .map((e) => [new URL(e.name).pathname, e.encodedBodySize, e.decodedBodySize]));
      const loaded = sizes.map(([path]) => path.slice('/sub/path/'.length) || 'index.html');
      assert.deepEqual(loaded.sort(), [...PAGE_FILES].sort());
      const total = sizes.reduce((sum, [, encoded]) => sum + encoded, 0);
      assert.ok(total < MAX_TRANSFER, `the page transferred ${total} bytes: ${JSON.stringify(sizes)}`);
      const data = sizes.find(([path]) => path.endsWith('/demo.data'));
      assert.ok(data[1] < data[2] / 4, `demo.data came as ${data[1]} bytes for ${data[2]}: not compressed`);

      await page.click('#start');
      await drawsOn(page, 10);
      const first = await screenPicture(page);
      await drawsOn(page, 75);   // three seconds of the show
      const changed = differingPixels(first, await screenPicture(page));
      assert.ok(changed > 0.01 * 320 * 192, `only ${changed} canvas pixels changed in three seconds of the show`);
      await page.close();
    } finally {
      server.close();
    }
  });

  // Each way the page can fail before the demo starts, and the words that explain it.
  const failures = [
    { name: 'demo.data missing', missing: ['demo.data'], says: /^demo\.data could not be loaded \(404 Not Found\)\. The page needs demo\.js, demo\.wasm, demo\.data and poster\.png in its own folder\.$/ },
    { name: 'demo.wasm missing', missing: ['demo.wasm'], says: /^demo\.wasm could not be loaded \(404 Not Found\)\./ },
    { name: 'demo.js missing', missing: ['demo.js'], says: /^demo\.js could not be loaded\./ },
    { name: 'demo.js cut in half', halved: ['demo.js'], says: /^demo\.js does not run\b.*\. The page needs demo\.js, / },
    { name: 'demo.wasm cut in half', halved: ['demo.wasm'], says: /^The demo cannot start: / },
    { name: 'opened as a local file', file: true, says: /^This page does not run as a local file: .* "python3 -m http\.server"/ },
    { name: 'a browser without WebAssembly', hideWasm: true, says: /^This browser cannot run the demo: it has no WebAssembly/ },
  ];
  for (const { name, missing = [], halved = [], file = false, hideWasm = false, says } of failures) {
    test(`says why it cannot start: ${name}`, async () => {
      const root = copyBundle('site', missing, halved);
      const server = file ? null : await startServer(root);
      const page = await web.browser.context.newPage();
      try {
        if (hideWasm) await page.addInitScript(() => { delete window.WebAssembly; });
        await page.goto(file ? pathToFileURL(join(root, 'site/index.html')).href : `${server.url}site/`);
        await page.waitForSelector('#problem:not([hidden])', { timeout: PATIENCE });
        assert.match(await page.textContent('#problem'), says);
        assert.equal(await page.textContent('#status'), 'Not started');
        assert.equal(await page.isVisible('#start'), false, 'the start button still shows');
        assert.equal(await page.textContent('#caption'), 'Quendal by Tovu & Kestrow');
      } finally {
        await page.close();
        server?.close();
      }
    });
  }
});
