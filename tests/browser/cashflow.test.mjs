// Drives the cash-flow forecast tab written by cashflow_pages in headless Chromium: cfCalc runs once
// at load, recomputes on every input, colours endings and shortfalls against the safety line, names
// the month of the minimum and gives the verdict.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { launchChromium, openPage } from './support.mjs';

const PAGES = process.env.CASHFLOW_PAGES;

let browser;

before(async () => {
  assert.ok(PAGES && fs.existsSync(path.join(PAGES, 'cashflow_empty.html')),
    'CASHFLOW_PAGES must hold the pages of cashflow_pages');
  browser = await launchChromium();
});

after(async () => {
  if (browser) await browser.close();
});

function open(name) {
  return openPage(browser, PAGES, name);
}

// Text and cfneg/cfpos state of the computed cells and cards.
async function shown(page) {
  return page.evaluate(() => {
    const ids = ['b1', 'b2', 'b3', 'end1', 'end2', 'end3', 'gap1', 'gap2', 'gap3', 'cr_free', 'cfNow', 'cfMin'];
    const out = {};
    for (const id of ids) {
      const e = document.getElementById(id);
      const tone = e.classList.contains('cfneg') ? '-' : e.classList.contains('cfpos') ? '+' : '';
      out[id] = e.textContent + tone;
    }
    out.minMonth = document.getElementById('cfMinM').textContent;
    out.risk = document.getElementById('cfRisk').textContent + '|' + document.getElementById('cfRisk').className;
    out.warn = document.getElementById('cfWarn').textContent;
    out.warnTone = (document.querySelector('#cfWarn .alert') || { className: '' }).className;
    return out;
  });
}

const set = (page, id, value) => page.fill('#' + id, value);

test('without an opening balance nothing is judged; with one the prefills compute', async () => {
  const s = await open('cashflow_prefilled.html');
  const { page } = s;
  assert.deepEqual(await page.$$eval('.cfi', (is) => is.map((i) => i.id + '=' + i.value)).then((v) =>
    v.filter((x) => /^(r|e|p)\d/.test(x))), ['r1=72.0', 'r2=16.0', 'r3=12.0', 'p1=0', 'p2=0', 'p3=0',
    'e1=1.0', 'e2=1.0', 'e3=1.0']);
  // Receivables and payroll but no bank balance: the page says what it needs instead of a verdict.
  let r = await shown(page);
  assert.equal(await page.inputValue('#c_cash'), '');
  assert.deepEqual([r.b1, r.end1, r.end3, r.gap1, r.cfNow, r.cfMin], ['—', '—', '—', '—', '—', '—']);
  assert.equal(r.risk, '待定|val');
  assert.equal(r.warnTone, 'alert warn');
  assert.ok(r.warn.includes('缺期初资金：导入银行对账单或科目余额表，或直接填写'), r.warn);
  assert.ok(!r.warn.includes('安全') && !r.warn.includes('断链'), r.warn);

  await set(page, 'c_cash', '0');
  r = await shown(page);
  assert.deepEqual([r.b1, r.b2, r.b3], ['0.0', '71.0', '86.0']);
  assert.deepEqual([r.end1, r.end2, r.end3], ['71.0+', '86.0+', '97.0+']);
  assert.deepEqual([r.gap1, r.gap2, r.gap3], ['0.0', '0.0', '0.0']);
  assert.equal(r.cfNow, '0.0+');
  assert.equal(r.cfMin, '71.0+');
  assert.equal(r.minMonth, '万元 · 12月');
  assert.equal(r.risk, '不会|val cfpos');
  assert.equal(r.warn, '🟢 三个月资金链安全各月末资金均不低于安全线。');
  assert.equal(r.warnTone, 'alert good');
  assert.equal(await page.textContent('.cftbl thead'), '项目12月·25-121月·26-012月·26-02');
  await s.close();
});

test('cash 10 and payables 15 break the chain in the first month', async () => {
  const s = await open('cashflow_empty.html');
  const { page } = s;
  let r = await shown(page);
  assert.deepEqual([r.end1, r.cfNow, r.risk], ['—', '—', '待定|val']);

  await set(page, 'c_cash', '10');
  await set(page, 'p1', '15');
  r = await shown(page);
  assert.deepEqual([r.b1, r.end1, r.gap1], ['10.0', '-5.0-', '5.0-']);
  assert.deepEqual([r.b2, r.end2, r.gap2, r.end3], ['-5.0', '-5.0-', '5.0-', '-5.0-']);
  assert.equal(r.risk, '会断链|val cfneg');
  assert.equal(r.warnTone, 'alert bad');
  assert.equal(r.warn, '🔴 资金链预警12月（缺口 5.0万）；1月（缺口 5.0万）；2月（缺口 5.0万）。请提前安排回款/融资或延后付款。');
  assert.equal(r.minMonth, '万元 · 12月');

  // A collection in month 2 repairs months 2 and 3 only.
  await set(page, 'r2', '20');
  r = await shown(page);
  assert.deepEqual([r.end1, r.end2, r.end3], ['-5.0-', '15.0+', '15.0+']);
  assert.equal(r.warn, '🔴 资金链预警12月（缺口 5.0万）。请提前安排回款/融资或延后付款。');
  await s.close();
});

test('equal minima name the earlier month; every input takes part', async () => {
  const s = await open('cashflow_empty.html');
  const { page } = s;
  await set(page, 'c_cash', '10');
  await set(page, 'p2', '5');
  let r = await shown(page);
  assert.deepEqual([r.end1, r.end2, r.end3], ['10.0+', '5.0+', '5.0+']);
  assert.equal(r.cfMin, '5.0+');
  assert.equal(r.minMonth, '万元 · 1月');

  await set(page, 'c_accept', '2.5');
  await set(page, 'f3', '1');
  await set(page, 'l3', '0.5');
  await set(page, 'e1', '1.25');
  r = await shown(page);
  assert.deepEqual([r.cfNow, r.end1, r.end2, r.end3], ['12.5+', '11.3+', '6.3+', '6.8+']);

  // The safety line: endings below it are shortfalls, with at most one decimal in the warning.
  await set(page, 'c_safe', '7.04');
  r = await shown(page);
  assert.deepEqual([r.gap1, r.gap2, r.gap3], ['0.0', '0.8-', '0.3-']);
  assert.equal(r.warn, '🔴 资金链预警1月（缺口 0.8万）；2月（缺口 0.3万）。请提前安排回款/融资或延后付款。');
  assert.equal(r.cfMin, '6.3-');
  await s.close();
});

test('credit headroom, empty fields and large figures', async () => {
  const s = await open('cashflow_empty.html');
  const { page } = s;
  await set(page, 'cr_total', '100');
  await set(page, 'cr_used', '30');
  assert.equal((await shown(page)).cr_free, '70.0+');
  await set(page, 'cr_used', '130');
  assert.equal((await shown(page)).cr_free, '0.0+');

  await set(page, 'c_cash', '12345.67');
  let r = await shown(page);
  assert.deepEqual([r.cfNow, r.end3], ['12,345.7+', '12,345.7+']);
  await set(page, 'c_cash', '');
  r = await shown(page);
  assert.deepEqual([r.cfNow, r.end1, r.risk], ['—', '—', '待定|val']);

  // The tab is one of several: switching away and back keeps the figures.
  await page.evaluate(() => showTab(1));
  await page.evaluate(() => showTab(0));
  assert.equal((await shown(page)).cr_free, '0.0+');
  await s.close();
});

test('the export takes the inputs as numbers and the row names without their notes', async () => {
  const s = await open('cashflow_prefilled.html');
  const { page } = s;
  await set(page, 'c_cash', '12.5');
  const tables = await page.evaluate(() => _collectTables());
  const forecast = tables.find((t) => t.headers[0] === '项目');
  assert.ok(forecast, JSON.stringify(tables.map((t) => t.name)));
  const byName = Object.fromEntries(forecast.rows.map((r) => [r[0], r.slice(1)]));
  assert.deepEqual(byName['＋应收回款（销售预估）'] || byName['应收回款（销售预估）'], ['72.0', '16.0', '12.0']);
  assert.deepEqual(byName['－固定费用（工资社保等）'] || byName['固定费用（工资社保等）'], ['1.0', '1.0', '1.0']);
  assert.deepEqual(byName['期初可动用资金'], ['12.5', '83.5', '98.5']);
  for (const name of Object.keys(byName)) assert.ok(!/请|填|调整/.test(name), name);
  await s.close();
});
