// Drives the P&L tab written by pnl_pages in headless Chromium: the statement recomputes on every
// keystroke, the scenario buttons reset the inputs, the tax follows the profit, and the statement
// stays out of sorting and export.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { launchChromium, openPage } from './support.mjs';

const PAGES = process.env.PNL_PAGES;

let browser;

before(async () => {
  assert.ok(PAGES && fs.existsSync(path.join(PAGES, 'pnl.html')), 'PNL_PAGES must hold the pages of pnl_pages');
  browser = await launchChromium();
});

after(async () => {
  if (browser) await browser.close();
});

function open(name) {
  return openPage(browser, PAGES, name);
}

// The shown figures of the computed lines and the three result cards.
async function shown(page) {
  return page.evaluate(() => {
    const v = (k) => document.getElementById('pnl-' + k).textContent;
    const cards = Array.from(document.querySelectorAll('#pnl-cards .kpi')).map((c) =>
      [c.querySelector('.lab').textContent, c.querySelector('.val').textContent, c.querySelector('.val').className]);
    return { gross: v('gross'), op: v('op'), ebt: v('ebt'), tax: v('tax'), net: v('net'), cards };
  });
}

const typeInto = async (page, key, text) => {
  const box = page.locator(`#pnl-body .is-input[data-k="${key}"]`);
  await box.fill(text);
};

test('100 revenue and 80 cost give net 15; the 6% scenario gives 10.5', async () => {
  const s = await open('pnl.html');
  const { page } = s;
  assert.equal(await page.textContent('#pnl-rev'), '100.0');
  assert.equal(await page.textContent('#pnl-cogs'), '80.0');
  assert.deepEqual(await shown(page), {
    gross: '20.0', op: '20.0', ebt: '20.0', tax: '5.0', net: '15.0',
    cards: [['利润总额', '20.0', 'val t-blue'], ['所得税(25%)', '5.0', 'val t-warn'], ['净利润', '15.0', 'val t-good']],
  });
  assert.equal(await page.locator('#pnl-body tr').count(), 17);
  assert.deepEqual(await page.$$eval('#pnl-body tr', (rs) => rs.map((r) => r.className)).then((c) => [c[2], c[11], c[14], c[16]]),
    ['calc', 'calc', 'calc total', 'calc net']);
  assert.equal(await page.locator('#pnl-body .is-input').count(), 7);
  assert.ok((await page.textContent('#pnl-body tr:nth-child(3)')).includes('毛利率 20.0%'));

  await page.click('.scn[data-s="6"]');
  assert.deepEqual(await page.$$eval('.scn', (bs) => bs.map((b) => b.classList.contains('on'))), [false, true, false]);
  assert.equal(await page.inputValue('.is-input[data-k="adm_i"]'), '6');
  const six = await shown(page);
  assert.deepEqual([six.op, six.ebt, six.tax, six.net], ['14.0', '14.0', '3.5', '10.5']);

  await page.click('.scn[data-s="10"]');
  const ten = await shown(page);
  assert.deepEqual([ten.op, ten.tax, ten.net], ['10.0', '2.5', '7.5']);
  await s.close();
});

test('typed text counts by its leading number and the focus stays in the box', async () => {
  const s = await open('pnl.html');
  const { page } = s;
  const cases = [
    ['abc', '20.0', '5.0', '15.0'],  // no number: 0
    ['-3', '23.0', '5.8', '17.2'],   // a negative expense raises profit (23 × 25% = 5.75 -> 5.8)
    ['1,000', '19.0', '4.8', '14.2'], // the number ends at the comma (19 × 25% = 4.75 -> 4.8)
    ['3', '17.0', '4.2', '12.8'],    // 17 × 25% = 4.25: the tie goes to the even digit, as in the report
    // 7.66 − 1.915 = 5.745: each line is rounded once from the unrounded figures (5.7), not from
    // the rounded 7.7 − 1.9 (5.8), so a figure reads the same here as on every other tab.
    ['12.34', '7.7', '1.9', '5.7'],
  ];
  for (const [text, ebt, tax, net] of cases) {
    await typeInto(page, 'rd', text);
    const r = await shown(page);
    assert.deepEqual([r.ebt, r.tax, r.net], [ebt, tax, net], text);
  }
  // Typing character by character keeps the same box focused (recalc leaves the inputs alone).
  await page.locator('.is-input[data-k="fin"]').fill('');
  await page.locator('.is-input[data-k="fin"]').pressSequentially('1234.5');
  assert.equal(await page.evaluate(() => document.activeElement.dataset.k), 'fin');
  assert.equal(await page.inputValue('.is-input[data-k="fin"]'), '1234.5');
  const r = await shown(page);
  assert.equal(r.op, '-1,226.8');  // 20 − 12.34 − 1234.5
  assert.equal(r.tax, '0.0');
  assert.equal(r.cards[2][2], 'val t-bad');
  // Income lines add.
  await typeInto(page, 'fin', '0');
  await typeInto(page, 'noe_in', '10');
  await typeInto(page, 'noe_ex', '2');
  await typeInto(page, 'oth_in', '1');
  assert.deepEqual((await shown(page)).ebt, '16.7');  // 20 − 12.34 + 1 + 10 − 2

  // Any scenario button discards what was typed.
  await page.click('.scn[data-s="0"]');
  assert.deepEqual(await page.$$eval('#pnl-body .is-input', (bs) => bs.map((b) => b.value)), ['0', '0', '0', '0', '0', '0', '0']);
  assert.equal((await shown(page)).net, '15.0');
  await s.close();
});

test('a loss pays no tax and shows the net card in the bad tone', async () => {
  const s = await open('pnl_loss.html');
  const r = await shown(s.page);
  assert.deepEqual([r.gross, r.ebt, r.tax, r.net], ['-12.3', '-12.3', '0.0', '-12.3']);
  assert.deepEqual(r.cards[2], ['净利润', '-12.3', 'val t-bad']);
  await s.close();
});

test('without revenue the margin reads 0.0% and the scenarios set nothing', async () => {
  const s = await open('pnl_zero.html');
  const { page } = s;
  assert.ok((await page.textContent('#pnl-body tr:nth-child(3)')).includes('毛利率 0.0%'));
  await page.click('.scn[data-s="10"]');
  assert.equal(await page.inputValue('.is-input[data-k="adm_i"]'), '0');
  assert.equal((await shown(page)).net, '0.0');
  await s.close();
});

test('the statement is not sortable but exports with its values; the other tab exports too', async () => {
  const s = await open('pnl.html');
  const { page } = s;
  assert.equal(await page.locator('.tbl-wrap .is-table').count(), 0);
  const tables = await page.evaluate(() => _collectTables());
  const names = JSON.stringify(tables.map((t) => t.name));
  assert.ok(tables.every((t) => t.name.startsWith('盈利分析-') || t.name.startsWith('利润表-')), names);
  assert.ok(tables.some((t) => t.name.startsWith('盈利分析-')), names);
  await page.click('nav .tab >> nth=1');
  await page.click('nav .tab >> nth=0');
  assert.equal(await page.textContent('#pnl-net'), '15.0');
  await s.close();
});
