// The page's show is the desktop's: the whole show offline, compiled from the libraries
// the page is made of (WebAssembly, run here by Node.js as Chromium runs it), digests to
// what the desktop's demo-capture --hash prints: every one of its frames and its whole
// soundtrack.
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { existsSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import { test } from 'node:test';
import { fileURLToPath } from 'node:url';
import { promisify } from 'node:util';

const here = dirname(fileURLToPath(import.meta.url));
const NATIVE_BUILD_DIR = resolve(process.env.DEMO_BUILD_DIR ?? join(here, '../../build'));
// The web build's folder, which holds the offline show beside the page's dist/.
const WEB_BUILD_DIR = resolve(process.env.DEMO_WEB_BUILD_DIR ?? join(here, '../../build-web'));
const SHOW_DIGEST = join(WEB_BUILD_DIR, 'show_digest.js');
const DIGESTS = /^[0-9a-f]{64} {2}frames \d+ 640x480 grey8\n[0-9a-f]{64} {2}audio \d+ samples 44100Hz s16le mono\n$/;

const run = promisify(execFile);

// stdout of a program run in the native build folder, whose data/ both shows read; its
// error output, cut short, when it fails.
async function digests(file, args) {
  try {
    const { stdout } = await run(file, args, { cwd: NATIVE_BUILD_DIR, maxBuffer: 1 << 20 });
    return stdout;
  } catch (e) {
    throw new Error(`${[file, ...args].join(' ')} failed (${e.code ?? e.signal}): ${String(e.stderr).slice(-2000)}`);
  }
}

test('the whole show in WebAssembly gives the desktop\'s digests of every frame and of the sound', { timeout: 600_000 }, async () => {
  const missing = [];
  if (!existsSync(SHOW_DIGEST)) missing.push(`no ${SHOW_DIGEST} (build the page: bash tools/setup.sh web)`);
  for (const f of ['demo-capture', 'data/tehas2.mod'])
    if (!existsSync(join(NATIVE_BUILD_DIR, f))) missing.push(`no ${f} in ${NATIVE_BUILD_DIR} (cmake --build --preset default)`);
  if (missing.length) throw new Error(`the digests cannot be compared here:\n  ${missing.join('\n  ')}`);

  const [desktop, web] = await Promise.all([
    digests(join(NATIVE_BUILD_DIR, 'demo-capture'), ['--hash']),
    digests(process.execPath, [SHOW_DIGEST]),
  ]);
  assert.match(desktop, DIGESTS);
  assert.equal(web, desktop);
});
