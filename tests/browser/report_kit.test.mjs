// Drives report pages written by kit_pages in headless Chromium: tabs, sorting, bridge detection,
// table export, messages, escaping and both colour schemes.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { pathToFileURL } from 'node:url';
import { chromium } from 'playwright-core';

const PAGES = process.env.KIT_PAGES;
const SHOTS = process.env.KIT_SHOTS || path.join(PAGES || '.', '..', 'shots');
const EVIL = '<script>window.__pwned=1</script></script><img src=x onerror="window.__pwned=2">';
const EXPORT = '⬇ 导出 Excel';

let browser;

before(async () => {
  assert.ok(PAGES && fs.existsSync(path.join(PAGES, 'tabbed.html')), 'KIT_PAGES must hold the pages of kit_pages');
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

// Opens a page under a controlled clock; records console errors and alert texts.
async function open(name, colorScheme = 'light') {
  const context = await browser.newContext({ viewport: { width: 1280, height: 900 }, colorScheme, locale: 'zh-CN' });
  const page = await context.newPage();
  const errors = [];
  const dialogs = [];
  page.on('console', (m) => { if (m.type() === 'error') errors.push(m.text()); });
  page.on('pageerror', (e) => errors.push(String(e)));
  page.on('dialog', (d) => { dialogs.push(d.message()); d.accept(); });
  // Time stands still unless a test moves it, so a slow machine cannot fire the page's timers early.
  const T0 = new Date('2024-03-01T09:00:00').getTime();
  await page.clock.install({ time: T0 });
  await page.clock.pauseAt(T0 + 1000);
  await page.goto(pathToFileURL(path.join(PAGES, name)).href);
  return {
    page, errors, dialogs,
    async close() {
      assert.equal(await page.evaluate(() => typeof window.__pwned), 'undefined', 'injected script ran');
      assert.deepEqual(errors, []);
      await context.close();
    },
  };
}

// A stand-in for the host bridge; `mode` picks what export_excel answers.
async function installBridge(page, mode = 'ok') {
  await page.evaluate((mode) => {
    window.__calls = [];
    window.__home = 0;
    window.deskhost = {
      api: {
        go_home() { window.__home += 1; },
        async open_folder(p) { (window.__folders = window.__folders || []).push(p); return { ok: true }; },
        async export_excel(tables) {
          window.__calls.push(tables);
          if (mode === 'ok') return { ok: true, sheets: tables.length };
          if (mode === 'cancel') return { ok: false, cancel: true };
          if (mode === 'msg') return { ok: false, msg: '文件被占用' };
          if (mode === 'bare') return { ok: false };
          if (mode === 'throw') throw new Error('桥断开');
          if (mode === 'reject') throw '超时';
          return new Promise((resolve) => { window.__resolve = resolve; });
        },
      },
    };
  }, mode);
}

// Polls from Node: the page's own timers are frozen under the test clock.
async function until(page, fn) {
  for (let k = 0; k < 200; k++) {
    if (await page.evaluate(fn)) return;
    await new Promise((r) => setTimeout(r, 50));
  }
  assert.fail('condition not reached: ' + fn);
}

const display = (page, sel) => page.$eval(sel, (e) => getComputedStyle(e).display);
const texts = (page, sel) => page.$$eval(sel, (els) => els.map((e) => e.textContent.trim()));
const column = (page, table, i) =>
  page.evaluate(([t, i]) => Array.from(document.querySelectorAll('.tbl-wrap table')[t].tBodies[0].rows)
    .map((r) => r.cells[i].textContent), [table, i]);

test('tabs switch, and outside the application the host buttons never appear', async () => {
  const s = await open('tabbed.html');
  const { page } = s;
  assert.deepEqual(await texts(page, 'nav .tab'), ['销售', '应收' + EVIL, '库存']);
  assert.equal(await display(page, 'section:nth-of-type(1)'), 'block');
  assert.equal(await display(page, 'section:nth-of-type(2)'), 'none');
  await page.evaluate(() => window.scrollTo(0, 600));
  await page.click('nav .tab >> nth=1');
  assert.deepEqual(await page.$$eval('nav .tab', (els) => els.map((e) => e.classList.contains('on'))),
    [false, true, false]);
  assert.deepEqual(await page.$$eval('section', (els) => els.map((e) => e.classList.contains('on'))),
    [false, true, false]);
  assert.equal(await display(page, 'section:nth-of-type(2)'), 'block');
  assert.equal(await page.evaluate(() => window.scrollY), 0);
  await page.clock.runFor(181000);
  assert.equal(await display(page, '#_navacts'), 'none');
  // The subtitle shows its characters literally.
  assert.equal(await page.textContent('.hsub'), `🔒 测试公司 ${EVIL} & 子公司 · 数据不出本机`);
  await s.close();
});

test('a bridge arriving after 5 s shows the host buttons; 181 s is too late', async () => {
  const s = await open('tabbed.html');
  await s.page.clock.runFor(5000);
  assert.equal(await display(s.page, '#_navacts'), 'none');
  await installBridge(s.page);
  await s.page.clock.runFor(400);
  assert.equal(await display(s.page, '#_navacts'), 'flex');
  // One set of host buttons, in the tab bar: nothing floats over the content.
  assert.equal(await s.page.$$eval('*', (els) => els.filter((e) => getComputedStyle(e).position === 'fixed').length), 0);
  assert.equal(await s.page.locator('text=返回首页').count(), 1);
  await s.page.click('#_navacts .navbtn >> nth=0');
  assert.equal(await s.page.evaluate(() => window.__home), 1);
  await s.close();

  const late = await open('tabbed.html');
  await late.page.clock.runFor(181000);
  await installBridge(late.page);
  await late.page.clock.runFor(5000);
  assert.equal(await display(late.page, '#_navacts'), 'none');
  await late.close();
});

test('sorting reads numbers from the cell text, keeps ties stable and flips per header', async () => {
  const s = await open('tabbed.html');
  const { page } = s;
  const T = 1; // the "排序测试" table
  const head = (i) => page.locator('.tbl-wrap table').nth(T).locator('th').nth(i);
  const names = () => column(page, T, 0);

  await head(1).click();
  assert.deepEqual(await column(page, T, 1), ['-5', '12.3%', '300', '1,234.5']);
  assert.equal(await head(1).getAttribute('data-asc'), '1');
  await head(1).click();
  assert.deepEqual(await column(page, T, 1), ['1,234.5', '300', '12.3%', '-5']);
  assert.equal(await head(1).getAttribute('data-asc'), '0');
  await head(1).click();
  assert.deepEqual(await column(page, T, 1), ['-5', '12.3%', '300', '1,234.5']);
  assert.equal(await head(1).getAttribute('data-asc'), '1');

  // "2024-03" reads as 2024: months of one year are equal and keep their order both ways.
  const before = await names();
  await head(2).click();
  assert.deepEqual(await names(), before);
  await head(2).click();
  assert.deepEqual(await names(), before);

  // A pair with "（空）" compares as text, the others as numbers (9 < 10 although "10" < "9").
  await page.evaluate(() => window.scrollTo(0, 0));
  const textFirst = await page.evaluate(() => '（空）'.localeCompare('9', 'zh-CN') < 0);
  await head(3).click();
  const mixed = await column(page, T, 3);
  assert.deepEqual(mixed, textFirst ? ['（空）', '9', '9', '10'] : ['9', '9', '10', '（空）']);

  // A header of class "na" does nothing.
  const order = await names();
  await head(4).click();
  assert.deepEqual(await names(), order);
  assert.equal(await head(4).getAttribute('data-asc'), null);
  await s.close();
});

test('export hands every table with rows to the host, named by tab and heading', async () => {
  const s = await open('tabbed.html');
  const { page } = s;
  await installBridge(page, 'hold');
  await page.clock.runFor(400);
  await page.click('#_expbtn');
  assert.equal(await page.textContent('#_expbtn'), '导出中…');
  const tables = await page.evaluate(() => window.__calls[0]);
  const AR = '应收' + EVIL + '-账龄明细 单位：万元';
  assert.deepEqual(tables, [
    { name: '销售-客户排行 单位：万元', headers: ['客户', '收入', '备注'],
      rows: [[EVIL, '1234.5', '—'], ['华南贸易', '88', '新']] },
    { name: '销售-排序测试', headers: ['名称', '数值', '月份', '混合', '备注'],
      rows: [['甲', '1,234.5', '2024-03', '9', 'd'], ['乙', '12.3%', '2024-01', '（空）', 'b'],
             ['丙', '-5', '2024-02', '10', 'c'], ['丁', '300', '2024-12', '9', 'a']] },
    { name: AR, headers: ['客户', '金额'], rows: [['甲', '1']] },
    { name: AR, headers: ['客户', '金额'], rows: [['乙', '2']] },
    { name: '库存-表5', headers: ['品名', '库龄'], rows: [['螺丝', '61']] },
    { name: '库存-小计行', headers: ['项目', '金额', '分组一'], rows: [['甲', '5']] },
  ]);
  await page.evaluate(() => window.__resolve({ ok: true, sheets: 6, path: '/home/老板/文档/穗衡_导出.xlsx' }));
  await until(page, () => document.getElementById('_expbtn').textContent !== '导出中…');
  assert.equal(await page.textContent('#_expbtn'), '✅ 已导出 6 张表');
  await page.clock.runFor(3400);
  assert.equal(await page.textContent('#_expbtn'), '✅ 已导出 6 张表');
  await page.clock.runFor(200);
  assert.equal(await page.textContent('#_expbtn'), EXPORT);
  // Where the file went stays in the bar, with a way to its folder.
  assert.equal(await page.textContent('#_expdone'), '已存到 /home/老板/文档/穗衡_导出.xlsx ');
  await page.click('#_openfolder');
  assert.deepEqual(await page.evaluate(() => window.__folders), ['/home/老板/文档/穗衡_导出.xlsx']);
  assert.deepEqual(s.dialogs, []);
  await s.close();
});

test('single-view page: no tab bar, tables named by heading or position', async () => {
  const s = await open('single.html');
  const { page } = s;
  assert.equal(await page.$('nav .tab'), null);
  assert.equal(await display(page, 'nav.hostnav'), 'none');
  await installBridge(page);
  await page.clock.runFor(200);
  assert.equal(await display(page, 'nav.hostnav'), 'block');
  assert.equal(await display(page, '#_navacts'), 'flex');
  await page.click('#_expbtn');
  await until(page, () => document.getElementById('_expbtn').textContent.startsWith('✅'));
  assert.deepEqual((await page.evaluate(() => window.__calls[0])).map((t) => t.name), ['表1', '科目']);
  await s.close();
});

test('export messages', async () => {
  // Outside the application.
  let s = await open('single.html');
  await s.page.evaluate(() => _exportXlsx());
  assert.deepEqual(s.dialogs, ['导出需要在「穗衡」软件里打开本页面。']);
  await s.close();

  // Nothing to export: the host is not called.
  s = await open('empty.html');
  await installBridge(s.page);
  await s.page.evaluate(() => _exportXlsx());
  assert.deepEqual(s.dialogs, ['这个页面没有可导出的表格']);
  assert.equal(await s.page.evaluate(() => window.__calls.length), 0);
  await s.close();

  const cases = [
    ['msg', ['文件被占用']],
    ['bare', ['导出失败']],
    ['throw', ['导出失败：桥断开']],
    ['reject', ['导出失败：超时']],
    ['cancel', []],
  ];
  for (const [mode, want] of cases) {
    s = await open('single.html');
    await installBridge(s.page, mode);
    await s.page.evaluate(() => _exportXlsx());
    assert.deepEqual(s.dialogs, want, mode);
    assert.equal(await s.page.textContent('#_expbtn'), EXPORT, mode);
    assert.equal(await s.page.evaluate(() => window.__calls.length), 1, mode);
    await s.close();
  }
});

test('light and dark scheme', async () => {
  fs.mkdirSync(SHOTS, { recursive: true });
  for (const scheme of ['light', 'dark']) {
    const s = await open('tabbed.html', scheme);
    await installBridge(s.page);
    await s.page.clock.runFor(400);
    await s.page.emulateMedia({ colorScheme: scheme });
    const bg = await s.page.evaluate(() => getComputedStyle(document.body).backgroundColor);
    assert.equal(bg, scheme === 'light' ? 'rgb(238, 241, 246)' : 'rgb(15, 20, 28)');
    await s.page.screenshot({ path: path.join(SHOTS, `tabbed-${scheme}.png`), fullPage: true });
    await s.page.click('nav .tab >> nth=1');
    await s.page.clock.runFor(400);
    await s.page.screenshot({ path: path.join(SHOTS, `tabbed-ar-${scheme}.png`), fullPage: true });
    await s.close();
  }
});
