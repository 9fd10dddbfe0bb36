// Drives the pages of recognition_pages in headless Chromium: the recognition page's correction
// form (type, header row, a drop-down of columns with sample values per field, required fields,
// what a report lacks, the payload of "保存并重新分析") and a report's folded "识别说明".
// A stub host stands in for the desktop program: it records each call and answers as told.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { launchChromium, openPage } from './support.mjs';

const PAGES = process.env.RECOGNITION_PAGES;
const EVIL = '<img src=x onerror="window.__pwned=1">';

let browser;

before(async () => {
  assert.ok(PAGES && fs.existsSync(path.join(PAGES, 'recognition.html')),
    'RECOGNITION_PAGES must hold the pages of recognition_pages');
  browser = await launchChromium();
});

after(async () => {
  if (browser) await browser.close();
});

// window.__calls gets [name, ...args] per call; window.__answer (a value, {reject}, or undefined
// for "still working") decides the reply; window.__finish(value) settles a pending call.
function stubHost() {
  window.__calls = [];
  window.__answer = undefined;
  const reply = () => {
    const a = window.__answer;
    if (a === undefined) return new Promise((resolve) => { window.__finish = resolve; });
    if (a && a.reject) return Promise.reject(new Error(a.reject));
    return Promise.resolve(a);
  };
  window.deskhost = {
    api: {
      templates_save: (...args) => { window.__calls.push(['templates_save', ...args]); return reply(); },
      templates_correct: (...args) => { window.__calls.push(['templates_correct', ...args]); return reply(); },
    },
  };
}

function open(name, { host = true } = {}) {
  return openPage(browser, PAGES, name, host ? stubHost : undefined);
}

// The form's field rows: [shown name, marked required, lack note or '', chosen option text].
function fieldRows(page) {
  return page.$$eval('._form ._row', (rows) => rows.map((r) => {
    const sel = r.querySelector('select._col');
    const req = r.querySelector('._req');
    const lack = r.querySelector('._lack');
    return [r.firstChild.firstChild.textContent, req ? req.textContent : '', lack ? lack.textContent : '',
      sel.options[sel.selectedIndex].text];
  }));
}

const optionTexts = (page, sel) => page.$$eval(`${sel} option`, (os) => os.map((o) => o.text));
const pick = (page, field, col) => page.selectOption(`select._col[data-f="${field}"]`, col === '' ? '' : String(col));

test('the form starts at the detected header and asks for the type first', async () => {
  const s = await open('recognition.html');
  const { page } = s;
  assert.equal(await page.textContent('._sheet summary'), '出库<b>单</b>', 'the sheet name is shown as text');
  assert.equal(await page.getAttribute('._sheet', 'open'), '', 'the only sheet is open');
  assert.equal(await page.inputValue('select._type'), '');
  const types = await optionTexts(page, 'select._type');
  assert.equal(types[0], '请选择类型');
  for (const t of ['销售明细', '应收账龄', '库存表', '银行对账单', '科目余额表']) assert.ok(types.includes(t), t);
  assert.equal(await page.inputValue('select._hrow'), '1');
  const rowsOffered = await optionTexts(page, 'select._hrow');
  assert.equal(rowsOffered[0], '第 1 行：往来明细表 2024年');
  assert.equal(rowsOffered[1], `第 2 行：往来户 / 结算额 / 发货日 / 货号`);
  assert.equal(await page.textContent('._form .note'), '先选这张表是什么，再指定每一项在哪一列。');
  assert.equal(await page.locator('select._col').count(), 0);
  await s.close();
});

test('a type lists its fields: required ones first and marked, columns with samples, what a report lacks', async () => {
  const s = await open('recognition.html');
  const { page } = s;
  await page.selectOption('select._type', '销售明细');
  const rows = await fieldRows(page);
  assert.deepEqual(rows.slice(0, 2), [
    ['客户', '必填', '', '请选择这一列'],
    ['金额', '必填', '', '请选择这一列'],
  ]);
  assert.ok(rows.length >= 8, 'every field of the type is offered');
  for (const [name, req, lack, chosen] of rows.slice(2)) {
    assert.equal(req, '', name);
    assert.match(lack, /^不指定：\S+/, name);
    assert.equal(chosen, '（表里没有这一项）', name);
  }
  assert.ok(rows.some(([name, , lack]) => name === '日期' && lack === '不指定：没有日期，按月走势出不来'));

  // Every column of the header row, with a few values from below it; script text stays text.
  assert.deepEqual(await optionTexts(page, 'select._col[data-f="customer"]'), [
    '请选择这一列',
    '第 1 列 · 往来户（如：华南精工有限公司、东岳机械厂、青松贸易商行）',
    '第 2 列 · 结算额（如：1000.50、1037.50、1074.50）',
    '第 3 列 · 发货日（如：2024-01-15、2024-02-15、2024-03-15）',
    '第 4 列 · 货号（如：PE-220、PP-500、PE-220）',
    `第 5 列 · 备注${EVIL}（如：<img src=x onerr）`,
  ]);

  // Choosing an optional field's column takes its lack note away; "not in the table" brings it back.
  const dateLack = async () => (await fieldRows(page)).find(([name]) => name === '日期')[2];
  await pick(page, 'date', 2);
  assert.equal(await dateLack(), '');
  await pick(page, 'date', '');
  assert.equal(await dateLack(), '不指定：没有日期，按月走势出不来');

  // Another header row offers its own columns, and a choice that no longer exists there is dropped.
  await pick(page, 'customer', 0);
  await page.selectOption('select._hrow', '0');
  assert.deepEqual(await optionTexts(page, 'select._col[data-f="customer"]'),
    ['请选择这一列', '第 1 列 · 往来明细表 2024年（如：往来户、华南精工有限公司、东岳机械厂）']);
  assert.equal(await page.inputValue('select._col[data-f="customer"]'), '');
  await page.selectOption('select._hrow', '1');
  assert.equal(await page.locator('select._col[data-f="customer"] option').count(), 6);

  // Another type keeps what both types have and offers the new type's own fields.
  await pick(page, 'customer', 0);
  await page.selectOption('select._type', '应收账龄');
  const aging = await fieldRows(page);
  assert.deepEqual(aging.slice(0, 2).map(([name, req]) => [name, req]), [['客户', '必填'], ['应收余额', '必填']]);
  assert.equal(aging[0][3], '第 1 列 · 往来户（如：华南精工有限公司、东岳机械厂、青松贸易商行）');
  await s.close();
});

test('"保存并重新分析" checks the choices, sends them with the files, and shows the answer', async () => {
  const s = await open('recognition.html');
  const { page } = s;
  const msg = () => page.evaluate(() => {
    const m = document.querySelector('._form ._msg');
    return [m.className, m.textContent];
  });
  const calls = () => page.evaluate(() => window.__calls);
  await page.selectOption('select._type', '销售明细');
  await page.click('._save');
  assert.deepEqual(await msg(), ['_msg bad', '还没指定：客户、金额']);
  await pick(page, 'customer', 0);
  await pick(page, 'sale_amount', 0);
  await page.click('._save');
  assert.deepEqual(await msg(), ['_msg bad', '「往来户」被指定给了两项，请改一下']);
  assert.deepEqual(await calls(), [], 'nothing is sent while the form is incomplete');

  await pick(page, 'sale_amount', 1);
  await pick(page, 'date', 2);
  await pick(page, 'product', 3);
  await page.click('._save');
  assert.deepEqual(await calls(), [[
    'templates_save',
    { file: '/导出/往来明细2024.xls', sheet: '出库<b>单</b>', type: '销售明细', header_row: 1,
      fields: { customer: 0, sale_amount: 1, date: 2, product: 3 } },
    ['/导出/往来明细2024.xls'],
  ]]);
  assert.equal(await page.isDisabled('._save'), true, 'one save at a time');
  assert.deepEqual(await msg(), ['_msg', '正在保存并重新分析…']);
  await page.evaluate(() => window.__finish({ ok: true, msg: '' }));
  await page.waitForFunction(() => !document.querySelector('._save').disabled);
  assert.deepEqual(await msg(), ['_msg', '✅ 已保存：以后同样的表都按这样识别。']);

  const answers = [
    [{ ok: false, err: '第 9 列不在表头里' }, '⚠ 第 9 列不在表头里'],
    [{ reject: '连接断了' }, '⚠ 没有保存：连接断了'],
    [null, '⚠ 没有保存'],
  ];
  for (const [answer, shown] of answers) {
    await page.evaluate((a) => { window.__answer = a; }, answer);
    await page.click('._save');
    await page.waitForFunction(() => !document.querySelector('._save').disabled);
    assert.deepEqual(await msg(), ['_msg bad', shown]);
  }
  assert.equal(await page.locator('._form img').count(), 0, 'header text never becomes markup');
  await s.close();
});

test('opened outside the program the form says it cannot save', async () => {
  const s = await open('recognition.html', { host: false });
  const { page } = s;
  await page.selectOption('select._type', '销售明细');
  assert.equal(await page.textContent('._form ._msg'), '在「穗衡」软件里打开本页才能保存。');
  await pick(page, 'customer', 0);
  await pick(page, 'sale_amount', 1);
  await page.click('._save');
  assert.equal(await page.getAttribute('._form ._msg', 'class'), '_msg bad');
  assert.equal(await page.textContent('._form ._msg'), '在「穗衡」软件里打开本页才能保存。');
  await s.close();
});

test('"识别说明" is folded, then shows type, confidence, header row, fields, runner-ups and rows left out', async () => {
  const s = await open('report.html');
  const { page } = s;
  const block = page.locator('#_explain');
  assert.equal(await block.getAttribute('open'), null);
  assert.equal(await page.locator('#_explain table').isVisible(), false);
  await page.click('#_explain summary');
  assert.equal(await block.getAttribute('open'), '');
  assert.equal(await page.locator('#_explain table').isVisible(), true);

  const head = await page.textContent('#_explain ._xs > div:first-child');
  assert.match(head, /^销售明细<img src=x onerror="window\.__pwned=1"> → 「销售明细」 · 把握 \d+%（关键列认出 \d\/\d） · 表头在第 1 行$/);
  const fields = await page.$$eval('#_explain tbody tr', (rs) => rs.map((r) => Array.from(r.cells, (c) => c.textContent)));
  const byName = Object.fromEntries(fields.map(([name, header, col, score]) => {
    assert.match(score, /^\d+%$/, name);
    return [name, [header, col]];
  }));
  assert.deepEqual(byName, {
    客户: ['<b>客户名称</b>', '第 1 列'],
    日期: ['单据日期', '第 2 列'],
    货品: ['存货名称', '第 3 列'],
    数量: ['数量', '第 4 列'],
    单价: ['销售单价', '第 5 列'],
    金额: ['价税合计', '第 6 列'],
  });
  const notes = await page.$$eval('#_explain ._xs .note', (ns) => ns.map((n) => n.textContent));
  assert.equal(notes.length, 2);
  assert.match(notes[0], /^其他可能：[^（]+（关键列 \d\/\d，认出 \d+ 列[^）]*）/);
  assert.ok(!notes[0].includes('销售明细（'), 'the chosen type is not its own runner-up');
  // The cleaning step's count, the same as the note on top of the report.
  assert.equal(notes[1], '表头下有内容的 10 行，用上 9 行；已跳过 1 行合计/小计');
  const top = await page.evaluate(() => document.body.innerText.split('识别说明')[0]);
  assert.ok(top.includes('「销售明细<img src=x onerror="window.__pwned=1">」已跳过 1 行合计/小计'), top);
  assert.equal(await page.locator('#_explain b b, #_explain td b, #_explain img').count(), 0,
    'sheet and header texts stay text');
  await s.close();
});

test('"纠正识别" asks the program for the correction page of that sheet', async () => {
  const s = await open('report.html');
  const { page } = s;
  await page.click('#_explain summary');
  await page.evaluate(() => { window.__answer = { ok: true }; });
  await page.click('#_explain ._fix');
  assert.deepEqual(await page.evaluate(() => window.__calls),
    [['templates_correct', '/导出/销售明细2024.xlsx', `销售明细${EVIL}`]]);
  const dialogs = [];
  page.on('dialog', (d) => { dialogs.push(d.message()); d.dismiss(); });
  await page.evaluate(() => { window.__answer = { ok: false, err: '找不到这个文件了' }; });
  await page.click('#_explain ._fix');
  await page.waitForFunction(() => window.__calls.length === 2);
  await page.waitForTimeout(50);
  assert.deepEqual(dialogs, ['找不到这个文件了']);
  await s.close();

  const bare = await open('report.html', { host: false });
  const shown = [];
  bare.page.on('dialog', (d) => { shown.push(d.message()); d.dismiss(); });
  await bare.page.click('#_explain summary');
  await bare.page.click('#_explain ._fix');
  assert.deepEqual(shown, ['纠正识别需要在「穗衡」软件里打开本页面。']);
  await bare.close();
});

// The visible section's notes and KPI cards after clicking tab `title`, each card with its top edge.
async function tabView(page, title) {
  await page.click(`nav .tab:text-is("${title}")`);
  await page.waitForFunction((t) => document.querySelector('nav .tab.on')?.textContent === t, title);
  return page.evaluate(() => {
    const on = document.querySelector('section.on');
    const top = (el) => el.getBoundingClientRect().top;
    return {
      notes: Array.from(on.querySelectorAll('.note'))
        .filter((n) => n.textContent.includes('已跳过'))
        .map((n) => ({ text: n.textContent, top: top(n), shown: n.offsetParent !== null })),
      cards: Array.from(on.querySelectorAll('.card.kpi'), (c) => ({
        label: c.querySelector('.lab').textContent, value: c.querySelector('.val').textContent, top: top(c),
      })),
    };
  });
}

test('every tab of a combined dashboard says, above its figures, which total rows of its book it left out', async () => {
  const s = await open('dashboard.html', { host: false });
  const { page } = s;
  const SALES = '「销售出库」已跳过 4 行合计/小计，数字只按明细行计算，可与原表核对。';
  const AGING = '「应收账龄」已跳过 1 行合计/小计，数字只按明细行计算，可与原表核对。';
  const expect = {
    总览驾驶舱: [[`${SALES} ${AGING}`], { 营业收入: '2.1', 应收超期: '0.6' }],
    利润表: [[SALES], {}],
    盈利分析: [[SALES], { 营业收入: '2.1', 毛利: '0.4', 订单数: '6' }],
    客户: [[SALES], {}],
    应收坏账: [[AGING], { 应收总额: '6.0', 超期总额: '0.6' }],
  };
  for (const [tab, [notes, figures]] of Object.entries(expect)) {
    const view = await tabView(page, tab);
    assert.deepEqual(view.notes.map((n) => n.text), notes, tab);
    assert.ok(view.notes.every((n) => n.shown), `${tab}: the note is on screen`);
    const firstCard = Math.min(...view.cards.map((c) => c.top));
    assert.ok(view.notes.every((n) => n.top < firstCard), `${tab}: the note comes before the figures`);
    // The subtotals (one without a label) and the 合计 are not counted again: 21,000 in six lines.
    for (const [label, value] of Object.entries(figures)) {
      assert.ok(view.cards.some((c) => c.label === label && c.value === value),
        `${tab}: ${label} ${value}, shown ${JSON.stringify(view.cards.filter((c) => c.label === label))}`);
    }
  }
  await s.close();
});
