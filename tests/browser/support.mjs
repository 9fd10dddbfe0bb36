// Shared by the page tests: one headless Chromium per test file, and pages opened in a fresh context
// that, on close, asserts no console error happened and no injected script ran.
import assert from 'node:assert/strict';
import path from 'node:path';
import { pathToFileURL } from 'node:url';
import { chromium } from 'playwright-core';

// Debian's Chromium with the flags this machine needs (no sandbox as root, no background traffic).
export function launchChromium() {
  return chromium.launch({
    executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
    headless: true,
    args: ['--no-sandbox', '--disable-gpu', '--disable-background-networking', '--disable-component-update',
           '--disable-sync', '--no-first-run'],
  });
}

// Opens dir/name; close() checks for console errors and injected script, then closes the context.
// `init`, when given, runs in the page before its own scripts (a stub host, for instance).
export async function openPage(browser, dir, name, init) {
  const context = await browser.newContext({ viewport: { width: 1280, height: 900 }, locale: 'zh-CN' });
  const page = await context.newPage();
  if (init) await page.addInitScript(init);
  const errors = [];
  page.on('console', (m) => { if (m.type() === 'error') errors.push(m.text()); });
  page.on('pageerror', (e) => errors.push(String(e)));
  await page.goto(pathToFileURL(path.join(dir, name)).href);
  return {
    page,
    async close() {
      assert.equal(await page.evaluate(() => typeof window.__pwned), 'undefined', 'injected script ran');
      assert.deepEqual(errors, []);
      await context.close();
    },
  };
}
