// Drives the desktop program's home page in headless Chromium with a stub bridge standing in for
// the host: imports, the verdict card, progress, the busy mask and its stopwatch, the watchdog,
// tabs and the dark scheme. Time is controlled, so timers fire only when a test moves the clock.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { pathToFileURL } from 'node:url';
import { chromium } from 'playwright-core';

const HOME = process.env.HOME_PAGE;
const SHOTS = process.env.HOME_SHOTS || path.join(path.dirname(HOME || '.'), 'shots');

let browser;

before(async () => {
  assert.ok(HOME && fs.existsSync(HOME), 'HOME_PAGE must name the home page written by home_page_dump');
  browser = await chromium.launch({
    executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
    headless: true,
    args: ['--no-sandbox', '--disable-gpu', '--disable-background-networking', '--disable-component-update',
           '--disable-sync', '--no-first-run'],
  });
});

after(async () => {
  if (browser) await browser.close();
});

// The stub host: like the real bridge, `window.deskhost.api` exists first and its functions attach
// later (window.__attach). Each operation records its calls and answers with what the test put in
// window.__answers[name] (a value, or {delay, value} / {reject}); unanswered calls stay pending.
function stubBridge(attachNow) {
  window.__calls = [];
  window.__answers = {};
  window.__pending = {};
  const api = {};
  window.deskhost = { api };
  window.__attach = () => {
    for (const name of ['pick', 'run_import', 'go_home', 'quit_app', 'erp_scan', 'feedback_contact']) {
      api[name] = (...args) => {
        window.__calls.push(name);
        const a = window.__answers[name];
        if (a === undefined) {
          return new Promise((resolve) => { window.__pending[name] = resolve; });
        }
        if (a && a.reject) return Promise.reject(new Error(a.reject));
        if (a && a.delay) return new Promise((resolve) => setTimeout(() => resolve(a.value), a.delay));
        return Promise.resolve(a);
      };
    }
    window.dispatchEvent(new Event('deskhostready'));
  };
  if (attachNow) document.addEventListener('DOMContentLoaded', () => window.__attach());
}

async function open({ attach = true, colorScheme = 'light' } = {}) {
  const context = await browser.newContext({ viewport: { width: 1280, height: 900 }, colorScheme, locale: 'zh-CN' });
  const page = await context.newPage();
  const errors = [];
  const dialogs = [];
  page.on('pageerror', (e) => errors.push(String(e)));
  page.on('dialog', (d) => { dialogs.push(d.message()); d.dismiss(); });
  // Time stands still unless a test moves it.
  const T0 = new Date('2025-01-01T08:00:00').getTime();
  await page.clock.install({ time: T0 });
  await page.clock.pauseAt(T0 + 1000);
  await page.addInitScript(stubBridge, attach);
  await page.goto(pathToFileURL(HOME).href);
  return { page, errors, dialogs, close: () => context.close() };
}

const calls = (page) => page.evaluate(() => window.__calls);
const text = (page, sel) => page.locator(sel).innerText();
const shown = (page, sel) => page.locator(sel).isVisible();

test('two quick clicks on the import button open one file dialog', async () => {
  const { page, errors, close } = await open();
  const button = page.locator('.topbar .imp');
  await button.click();
  await button.click();
  assert.deepEqual(await calls(page), ['pick']);
  assert.match(await text(page, '#toast'), /选择文件…可按住 Ctrl 多选/);
  // Cancelling frees the button again.
  await page.evaluate(() => window.__pending.pick({ ok: false, cancel: true }));
  await button.click();
  assert.deepEqual(await calls(page), ['pick', 'pick']);
  assert.deepEqual(errors, []);
  await close();
});

test('an import waits for the bridge, and gives up after 180 seconds', async () => {
  const { page, close } = await open({ attach: false });
  await page.locator('.topbar .imp').click();
  await page.clock.runFor(5000);
  await page.evaluate(() => { window.__answers.pick = { ok: false, cancel: true }; window.__attach(); });
  await page.clock.runFor(300);
  assert.deepEqual(await calls(page), ['pick']);
  await close();

  const late = await open({ attach: false });
  await late.page.locator('.topbar .imp').click();
  await late.page.clock.runFor(179000);
  assert.doesNotMatch(await text(late.page, '#toast'), /出错/);
  await late.page.clock.runFor(1500);
  assert.equal(await text(late.page, '#toast'), '出错：桥接超时（pick 未挂载）');
  // The failed import no longer blocks the next one.
  assert.equal(await late.page.evaluate(() => busy), false);
  await late.close();
});

test('a pick that fails or answers oddly is reported in the toast', async () => {
  const cases = [
    [{ ok: false, err: 'dialog broke' }, '处理失败：dialog broke'],
    [{ ok: false }, '处理失败：未知'],
    [{ reject: '桥断了' }, '出错：桥断了'],
  ];
  const { page, close } = await open();
  for (const [answer, toast] of cases) {
    await page.evaluate((a) => { window.__answers.pick = a; }, answer);
    await page.locator('.topbar .imp').click();
    await page.waitForFunction((t) => document.getElementById('toast').innerText === t, toast);
    assert.equal(await page.evaluate(() => busy), false);
  }
  await close();
});

test('the verdict card shows every file, escapes names and sums up', async () => {
  const { page, errors, close } = await open();
  await page.evaluate(() => { window.__answers.pick = { ok: true, precheck: true, files: 3 }; });
  await page.locator('.topbar .imp').click();
  assert.equal(await text(page, '#busyMsg'), '正在检查这些表…');
  await page.evaluate(() => showPrecheck({
    ok: true, analyzable: 1, eta: 0,
    items: [
      { file: '<b>A&B</b>.xlsx', fmt: 'xlsx', sheets: 2, rows: 120, types: ['sales', '<i>x</i>'], verdict: 'ok', note: '' },
      { file: 'odd.xls', fmt: 'xls', sheets: 0, rows: 0, types: [], verdict: 'whatever', note: '读不出来 <script>' },
    ],
  }));
  assert.equal(await shown(page, '#busyMask'), false);
  assert.equal(await page.evaluate(() => busy), false);
  const cards = page.locator('#pcBody .pci:not(#pcLeft)');
  assert.equal(await cards.count(), 2);
  // The file that will not appear is also listed apart, with its reason.
  assert.match(await page.locator('#pcLeft').innerText(), /odd\.xls：读不出来 <script>/);
  assert.equal(await cards.nth(0).locator('.fn').innerText(), '<b>A&B</b>.xlsx');
  assert.equal(await cards.nth(0).locator('.vl').innerText(), '可以分析');
  assert.equal(await cards.nth(0).locator('.l2').innerText(), 'xlsx · 2 个表 · 120 行 · 识别为 sales、<i>x</i>');
  assert.equal(await cards.nth(1).locator('.vl').innerText(), '无法读取');
  assert.equal(await cards.nth(1).locator('.vl').evaluate((e) => getComputedStyle(e).color), 'rgb(180, 35, 35)');
  assert.equal(await cards.nth(1).locator('.l3').innerText(), '读不出来 <script>');
  assert.equal(await page.locator('#pcBody b, #pcBody i, #pcBody script').count(), 0);
  assert.equal(await text(page, '#pcFoot'), '将分析 1 个文件，预计 1 秒');
  assert.equal(await shown(page, '#pcGo'), true);

  await page.evaluate(() => showPrecheck({ ok: true, analyzable: 0, eta: 5, items: [
    { file: 'a.txt', fmt: 'unknown', sheets: 0, rows: 0, types: [], verdict: 'notfinance', note: '' }] }));
  assert.equal(await text(page, '#pcFoot'), '这些文件里没有能分析的财务报表，请重新选择');
  assert.equal(await shown(page, '#pcGo'), false);

  await page.evaluate(() => showPrecheck({ ok: false, err: '磁盘坏了' }));
  assert.equal(await text(page, '#toast'), '检查失败：磁盘坏了');
  assert.deepEqual(errors, []);
  await close();
});

test('verdicts that overtake the answer of pick stay on screen', async () => {
  const { page, close } = await open();
  await page.locator('.topbar .imp').click();
  await page.evaluate(() => {
    showPrecheck({ ok: true, analyzable: 1, eta: 3, items: [] });
    window.__pending.pick({ ok: true, precheck: true, files: 1 });
  });
  await page.clock.runFor(100);
  assert.equal(await shown(page, '#pcMask'), true);
  assert.equal(await shown(page, '#busyMask'), false);
  assert.equal(await page.evaluate(() => busy), false);
  await close();
});

test('progress lines re-arm the watchdog; 200 silent seconds go home', async () => {
  const { page, close } = await open();
  await page.evaluate(() => {
    window.__answers.run_import = { ok: true, async: true, files: 2 };
    showPrecheck({ ok: true, analyzable: 2, eta: 4, items: [] });
  });
  await page.locator('#pcGo').click();
  await page.clock.runFor(100);
  assert.equal(await text(page, '#busyMsg'), '正在分析…请勿关闭');
  assert.equal(await shown(page, '#pcMask'), false);
  for (let i = 0; i < 3; i++) {
    await page.clock.runFor(199000);
    await page.evaluate((n) => importProgress('第 ' + n + ' 步'), i);
  }
  assert.equal(await text(page, '#busyMsg'), '第 2 步');
  assert.deepEqual(await calls(page), ['run_import']);
  await page.clock.runFor(199999);
  assert.equal(await text(page, '#busyMsg'), '第 2 步');
  await page.clock.runFor(2);
  assert.equal(await text(page, '#busyMsg'), '⚠ 处理时间过长，正在返回首页…');
  await page.clock.runFor(2200);
  assert.deepEqual(await calls(page), ['run_import', 'go_home']);
  assert.equal(await shown(page, '#busyMask'), false);
  assert.equal(await page.evaluate(() => busy), false);
  await close();
});

test('outcome lines end the run as the host says', async () => {
  const { page, close } = await open();
  const start = async () => {
    await page.evaluate(() => {
      window.__answers.run_import = { ok: true, async: true, files: 1 };
      showPrecheck({ ok: true, analyzable: 1, eta: 1, items: [] });
    });
    await page.locator('#pcGo').click();
    await page.clock.runFor(10);
  };
  await start();
  await page.evaluate(() => importProgress('__DONE__综合看板'));
  assert.equal(await text(page, '#busyMsg'), '✅ 已识别：综合看板，正在打开看板…');
  assert.equal(await page.evaluate(() => busy), true);
  await page.clock.runFor(300000);  // no watchdog after the done line
  assert.deepEqual(await calls(page), ['run_import']);

  await page.evaluate(() => { busy = false; hideBusy(); });
  await start();
  await page.evaluate(() => importProgress('__FAIL__这些文件都读不出内容'));
  assert.equal(await shown(page, '#busyMask'), false);
  assert.equal(await text(page, '#toast'), '处理失败：这些文件都读不出内容');
  assert.equal(await page.evaluate(() => busy), false);

  await start();
  await page.evaluate(() => importProgress('__HANG__处理超过 180 秒仍未完成，已中止'));
  assert.equal(await text(page, '#busyMsg'), '⚠ 处理超过 180 秒仍未完成，已中止，正在返回首页…');
  assert.equal(await page.evaluate(() => busy), false);

  // A failure line that overtakes the answer of run_import is not undone by it.
  await page.evaluate(() => showPrecheck({ ok: true, analyzable: 1, eta: 1, items: [] }));
  await page.evaluate(() => { delete window.__answers.run_import; });
  await page.locator('#pcGo').click();
  await page.evaluate(() => {
    importProgress('__FAIL__坏了');
    window.__pending.run_import({ ok: true, async: true, files: 1 });
  });
  await page.clock.runFor(10);
  assert.equal(await shown(page, '#busyMask'), false);
  await page.clock.runFor(250000);
  assert.equal((await calls(page)).filter((c) => c === 'go_home').length, 0);
  await close();
});

test('the busy stopwatch counts tenths, then whole seconds with a note; the bar never fills', async () => {
  const { page, close } = await open();
  await page.evaluate(() => showBusy(''));
  assert.equal(await text(page, '#busyMsg'), '处理中…');
  await page.clock.runFor(12000);
  assert.equal(await text(page, '#busyTime'), '已用时 12.0 秒');
  assert.equal(await page.evaluate(() => document.getElementById('busyBar').style.width), '63.2%');
  await page.evaluate(() => showBusy('第二条'));  // a new message does not restart the stopwatch
  await page.clock.runFor(14000);
  assert.equal(await text(page, '#busyTime'), '已用时 26 秒 · 大表处理较慢，请再等等');
  await page.clock.runFor(200000);
  const width = await page.evaluate(() => parseFloat(document.getElementById('busyBar').style.width));
  assert.ok(width < 100, `bar at ${width}%`);
  await page.evaluate(() => hideBusy());
  assert.equal(await page.evaluate(() => document.getElementById('busyBar').style.width), '0%');
  await page.evaluate(() => showBusy('again'));
  assert.equal(await text(page, '#busyTime'), '已用时 0.0 秒');
  await close();
});

test('a host call shows the busy mask only when it takes over 3 seconds', async () => {
  const { page, close } = await open();
  await page.evaluate(() => { window.__answers.erp_scan = { delay: 2900, value: { ok: true, instances: ['.\\KIS'] } }; });
  await page.locator('.erp').first().click();
  await page.clock.runFor(2950);
  assert.equal(await shown(page, '#busyMask'), false);
  assert.equal(await page.locator('#serverSel').inputValue(), '.\\KIS');
  await page.evaluate(() => { closeErp(); window.__answers.erp_scan = { delay: 4000, value: { ok: false, err: 'x' } }; });
  await page.locator('.erp').nth(2).click();
  assert.equal(await text(page, '#mErp'), '浪潮 GS / PS Cloud（待校准）');
  assert.equal(await page.evaluate(() => document.getElementById('mBetaTip').style.display), '');
  await page.clock.runFor(3100);
  assert.equal(await text(page, '#busyMsg'), '正在扫描局域网里的 ERP 服务器…');
  await page.clock.runFor(1000);
  assert.equal(await shown(page, '#busyMask'), false);
  await close();
});

test('quitting during an analysis asks first; declining changes nothing', async () => {
  const { page, dialogs, close } = await open();
  await page.evaluate(() => { busy = true; showBusy('正在分析…请勿关闭'); window.__answers.quit_app = { ok: true }; });
  // The mask covers the bar while it shows; the question also guards the moments it does not.
  await page.evaluate(() => doQuit());
  assert.deepEqual(dialogs, ['正在处理中，确定要退出吗？']);
  assert.deepEqual(await calls(page), []);
  assert.equal(await shown(page, '#busyMask'), true);
  await page.evaluate(() => { busy = false; hideBusy(); });
  await page.locator('#quitBtn').click();
  await page.clock.runFor(10);
  assert.deepEqual(await calls(page), ['quit_app']);
  await close();
});

test('tab 5 shows the receivables placeholder and nothing else', async () => {
  const { page, close } = await open();
  await page.locator('.tab').nth(5).click();
  const visible = page.locator('section:visible');
  assert.equal(await visible.count(), 1);
  assert.match(await visible.innerText(), /应收 \/ 坏账/);
  assert.match(await visible.innerText(), /谁欠钱、超期多少、坏账风险/);
  assert.equal(await page.locator('.tab.on').innerText(), '应收/坏账');
  await close();
});

test('dark mode: every surface dark with light text', async () => {
  const { page, close } = await open({ colorScheme: 'dark' });
  const dark = 'rgb(26, 34, 48)';
  for (const sel of ['.topbar', '.tabbar', '.kpi', '.pcard', '.erp', '.strip']) {
    assert.equal(await page.locator(sel).first().evaluate((e) => getComputedStyle(e).backgroundColor), dark, sel);
  }
  assert.equal(await page.evaluate(() => getComputedStyle(document.body).backgroundColor), 'rgb(15, 20, 28)');
  assert.equal(await page.locator('.erp .en').first().evaluate((e) => getComputedStyle(e).color), 'rgb(232, 237, 245)');
  assert.equal(await page.locator('.chip').first().evaluate((e) => getComputedStyle(e).backgroundColor), 'rgb(36, 48, 68)');
  fs.mkdirSync(SHOTS, { recursive: true });
  await page.screenshot({ path: path.join(SHOTS, 'home-dark.png'), fullPage: true });
  await page.evaluate(() => openFb());
  assert.equal(await page.locator('#fbmask .box').evaluate((e) => getComputedStyle(e).backgroundColor), dark);
  await page.screenshot({ path: path.join(SHOTS, 'home-dark-feedback.png') });
  await close();
});
