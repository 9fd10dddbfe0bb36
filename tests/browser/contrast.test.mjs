// Every text of every page kind meets WCAG AA contrast (4.5:1, large text 3:1) in the light and the
// dark scheme, computed on the rendered page: the home page, the combined dashboard of all sample
// books (every tab), a single report, the statements' report, the account-balance page, the
// purchasing report and the recognition page. The pages are written by suiheng-cli from copies of
// the sample books; the host bridge is stubbed so that the host bars show too.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { pathToFileURL } from 'node:url';
import { launchChromium } from './support.mjs';

const CLI = process.env.SUIHENG_CLI;
const EXAMPLES = process.env.EXAMPLES;
const HOME = process.env.HOME_PAGE;

let browser;
let work;
const pages = {};

// Copies the named sample books into a folder of their own and analyses them; the page's path.
function analyse(kind, patterns) {
  const dir = path.join(work, kind);
  fs.mkdirSync(dir);
  const files = fs.readdirSync(EXAMPLES).filter((f) => fs.statSync(path.join(EXAMPLES, f)).isFile() &&
    patterns.some((p) => f.includes(p)));
  assert.ok(files.length > 0, kind);
  for (const f of files) fs.copyFileSync(path.join(EXAMPLES, f), path.join(dir, f));
  const out = execFileSync(CLI, ['analyze', ...files.map((f) => path.join(dir, f))], { encoding: 'utf8' });
  const m = /报告：(.*)/.exec(out);
  assert.ok(m, out);
  return m[1].trim();
}

before(async () => {
  assert.ok(CLI && EXAMPLES && HOME && fs.existsSync(HOME), 'SUIHENG_CLI, EXAMPLES and HOME_PAGE must be set');
  work = fs.mkdtempSync(path.join(os.tmpdir(), 'suiheng-contrast-'));
  pages.home = HOME;
  pages.combined = analyse('combined', ['']);
  pages.single = analyse('single', ['工资表']);
  pages.statements = analyse('statements', ['财务报表']);
  pages.ledger = analyse('ledger', ['科目余额表']);
  pages.purchasing = analyse('purchasing', ['采购合同']);
  pages.recognition = analyse('recognition', ['会议安排']);
  browser = await launchChromium();
});

after(async () => {
  if (browser) await browser.close();
  if (work) fs.rmSync(work, { recursive: true, force: true });
});

// Runs in the page: every visible element holding its own text, with its contrast and the AA
// threshold for its size. Backgrounds are composed up the ancestors; a gradient counts with its
// worst stop.
function measure() {
  const parse = (c) => {
    const m = /rgba?\(([^)]+)\)/.exec(c);
    if (!m) return null;
    const p = m[1].split(/[ ,/]+/).filter(Boolean).map(Number);
    return [p[0], p[1], p[2], p.length > 3 ? p[3] : 1];
  };
  const over = (top, under) => {
    const a = top[3];
    return [0, 1, 2].map((i) => top[i] * a + under[i] * (1 - a)).concat([1]);
  };
  const lum = (c) => {
    const f = (v) => { v /= 255; return v <= 0.03928 ? v / 12.92 : Math.pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * f(c[0]) + 0.7152 * f(c[1]) + 0.0722 * f(c[2]);
  };
  const ratio = (a, b) => { const x = lum(a), y = lum(b); return (Math.max(x, y) + 0.05) / (Math.min(x, y) + 0.05); };
  // The background candidates behind an element: solid colours composed, gradient stops each.
  const backgrounds = (el) => {
    const layers = [];
    for (let e = el; e; e = e.parentElement) {
      const st = getComputedStyle(e);
      const img = st.backgroundImage;
      if (img && img.includes('gradient')) {
        const stops = (img.match(/rgba?\([^)]+\)/g) || []).map(parse);
        layers.push({ stops });
        break;
      }
      const bg = parse(st.backgroundColor);
      if (bg && bg[3] > 0) {
        layers.push({ solid: bg });
        if (bg[3] >= 1) break;
      }
    }
    let bases = [[255, 255, 255, 1]];
    for (let i = layers.length - 1; i >= 0; i--) {
      const l = layers[i];
      bases = l.stops ? l.stops.map((s) => over(s, bases[0])) : bases.map((b) => over(l.solid, b));
    }
    return bases;
  };
  const out = [];
  const walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
  const seen = new Set();
  for (let n = walker.nextNode(); n; n = walker.nextNode()) {
    if (!n.nodeValue.trim()) continue;
    const el = n.parentElement;
    if (!el || seen.has(el) || el.closest('script,style,title,option')) continue;
    seen.add(el);
    const st = getComputedStyle(el);
    const r = el.getBoundingClientRect();
    if (r.width === 0 || r.height === 0 || st.visibility !== 'visible') continue;
    let hidden = false, opacity = 1;
    for (let e = el; e; e = e.parentElement) {
      const s = getComputedStyle(e);
      if (s.display === 'none') { hidden = true; break; }
      opacity *= Number(s.opacity);
    }
    if (hidden || opacity < 0.05) continue;
    const inSvg = el instanceof SVGElement;
    let fg = parse(inSvg ? st.fill : st.color);
    if (!fg) continue;
    const bgs = backgrounds(el);
    fg = over([fg[0], fg[1], fg[2], fg[3] * opacity], bgs[0]);
    const size = parseFloat(st.fontSize);
    const bold = Number(st.fontWeight) >= 700;
    const large = size >= 24 || (bold && size >= 18.66);
    const need = large ? 3 : 4.5;
    const worst = Math.min(...bgs.map((b) => ratio(fg, b)));
    if (worst + 1e-6 < need) {
      out.push(`${worst.toFixed(2)} < ${need} "${n.nodeValue.trim().slice(0, 30)}" ${st.color} ` +
               `${el.tagName.toLowerCase()}.${el.className && el.className.baseVal === undefined ? el.className : ''}`);
    }
  }
  return out;
}

// Opens a page in a scheme with a stub bridge, visits every tab and returns the failures.
async function failures(file, scheme) {
  const context = await browser.newContext({ viewport: { width: 1366, height: 768 }, colorScheme: scheme,
                                             locale: 'zh-CN' });
  await context.addInitScript(() => {
    window.deskhost = { ready: true, api: { go_home() {}, pick() {}, export_excel() {}, feedback_contact() {} } };
  });
  const page = await context.newPage();
  await page.goto(pathToFileURL(file).href);
  // Colours are judged at rest: no fade-in half way through.
  await page.addStyleTag({ content: '*{animation:none!important;transition:none!important}' });
  await page.waitForTimeout(500);  // the bridge poll reveals the host bar
  const found = [];
  const tabs = await page.$$eval('nav .tab, .tabbar .tab', (els) => els.length);
  for (let i = 0; i < Math.max(1, tabs); i++) {
    if (tabs > 0) {
      await page.evaluate((k) => showTab(k), i);
      await page.waitForTimeout(100);
    }
    const tab = tabs > 0 ? await page.$$eval('nav .tab, .tabbar .tab', (els, k) => els[k].textContent, i) : '';
    for (const f of await page.evaluate(measure)) found.push(`${tab}: ${f}`);
  }
  await context.close();
  return found;
}

for (const scheme of ['light', 'dark']) {
  test(`every page kind meets AA contrast (${scheme})`, async () => {
    const all = [];
    for (const [kind, file] of Object.entries(pages)) {
      for (const f of await failures(file, scheme)) all.push(`${kind} ${f}`);
    }
    assert.deepEqual([...new Set(all)], []);
  });
}

// The README's screenshots: home page, combined dashboard and its cross-check card, both schemes.
test('screenshots of the home page, the combined dashboard and the cross-check card', async () => {
  const dir = process.env.OWNER_SHOTS;
  if (!dir) return;
  fs.mkdirSync(dir, { recursive: true });
  for (const scheme of ['light', 'dark']) {
    const context = await browser.newContext({ viewport: { width: 1366, height: 768 }, colorScheme: scheme,
                                               locale: 'zh-CN' });
    await context.addInitScript(() => {
      window.deskhost = { ready: true, api: { go_home() {}, pick() {}, export_excel() {}, feedback_contact() {} } };
    });
    const page = await context.newPage();
    await page.goto(pathToFileURL(pages.home).href);
    await page.waitForTimeout(300);
    await page.screenshot({ path: path.join(dir, `home-${scheme}.png`) });
    await page.goto(pathToFileURL(pages.combined).href);
    await page.waitForTimeout(500);
    await page.screenshot({ path: path.join(dir, `combined-${scheme}.png`) });
    const tabs = await page.$$eval('nav .tab', (els) => els.map((e) => e.textContent));
    await page.evaluate((k) => showTab(k), tabs.indexOf('对账'));
    await page.waitForTimeout(500);
    await page.screenshot({ path: path.join(dir, `crosscheck-${scheme}.png`) });
    await context.close();
  }
});
