// The service as a visitor sees it, in a real browser.
import assert from 'node:assert/strict';
import { readFileSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';

import { launchBrowser, removeFolder, scratchDataFolder, startServer } from '../lib/harness.mjs';

const CalculationTimeout = 10 * 60 * 1000;
const MonthTexts = ['Jan.', 'Febr.', 'Mar.', 'Apr.', 'May', 'Jun.', 'Jul.', 'Aug.', 'Sep.',
  'Oct.', 'Nov.', 'Dec.'];

// "Jun.  28 2027" as a comparable number.
function reportDate(text) {
  const m = /^(\S+)\s+(\d+)\s+(-?\d+)$/.exec(text.trim());
  assert.ok(m, `not a report date: ${JSON.stringify(text)}`);
  const month = MonthTexts.indexOf(m[1]);
  assert.ok(month >= 0, `unknown month in ${text}`);
  return Number(m[3]) * 10000 + (month + 1) * 100 + Number(m[2]);
}

// Submits the page through a chooser or the button and waits for the answer.
async function submitting(page, action) {
  await Promise.all([page.waitForNavigation({ waitUntil: 'load', timeout: CalculationTimeout }),
    action()]);
}

const selectedText = (page, id) =>
  page.$eval(`#${id}`, (s) => (s.selectedIndex < 0 ? '' : s.options[s.selectedIndex].text));

function collectAlerts(page) {
  const alerts = [];
  page.on('dialog', async (dialog) => {
    alerts.push(dialog.message());
    await dialog.accept();
  });
  return alerts;
}

describe('forecast service', () => {
  let data;
  let server;
  let browser;

  before(async () => {
    data = scratchDataFolder();
    server = await startServer(data, ['--engines', '2']);
    browser = await launchBrowser();
  });

  after(async () => {
    await browser?.close();
    await server?.stop();
    if (data) removeFolder(data);
  });

  test('a visitor picks a town, calculates and reads the report', async () => {
    const page = await browser.context.newPage();
    const alerts = collectAlerts(page);
    const before = new Date();
    await page.goto(`${server.url}/`);
    const after = new Date();
    assert.match(page.url(), /\/EXEC\/[0-9a-f]{64}$/);
    assert.equal(await page.evaluate(() => document.characterSet), 'windows-1251');

    // Defaults: the date and time of the page's making, the design place and zone, the second
    // interval. The server reads the same clock as this test: the minute shown lies between
    // the minutes before and after the page came, across midnight too.
    const year = Number(await page.inputValue('#IWEdit4'));
    const month = await page.$eval('#IWComboBox1', (s) => s.selectedIndex);
    const day = Number(await page.inputValue('#IWEdit2'));
    const [hh, mm] = (await page.inputValue('#IWEdit3')).split(':').map(Number);
    const pm = (await selectedText(page, 'IWComboBox8')) === 'PM';
    assert.ok(hh >= 1 && hh <= 12 && mm >= 0 && mm < 60, `time ${hh}:${mm}`);
    const shown = new Date(year, month, day, (hh % 12) + (pm ? 12 : 0), mm);
    const firstMinute = new Date(before);
    firstMinute.setSeconds(0, 0);
    assert.ok(shown >= firstMinute && shown <= after,
      `${year}-${month + 1}-${day} ${hh}:${mm} ${pm ? 'PM' : 'AM'} shown for a page made ` +
      `between ${before.toString()} and ${after.toString()}`);
    assert.equal(await page.inputValue('#IWEdit1'), '40.43');
    assert.equal(await selectedText(page, 'IWComboBox12'), 'N');
    assert.equal(await page.inputValue('#IWEdit6'), '74.00');
    assert.equal(await selectedText(page, 'IWComboBox13'), 'W');
    assert.equal(await page.inputValue('#IWEdit7'), '5');
    assert.equal(await selectedText(page, 'IWComboBox14'), 'W');
    assert.equal(await page.$eval('#IWComboBox6', (s) => s.selectedIndex), 1);
    assert.equal(await selectedText(page, 'IWComboBox6'), 'from 20 to 80 year (approx. 90 pages)');
    assert.equal(await selectedText(page, 'IWComboBox2'), '-- No Selection --');
    assert.equal(await page.isVisible('#IWURL2'), false);
    const box = await page.locator('#IWButton1').boundingBox();
    assert.deepEqual([box.x, box.y, box.width, box.height], [18, 301, 531, 60]);

    // The zone is the one in force on the birth date typed before the town: summer time.
    await page.fill('#IWEdit4', '1967');
    await page.selectOption('#IWComboBox1', { label: 'June' });
    await page.fill('#IWEdit2', '15');
    await page.fill('#IWEdit3', '9:30');
    await page.selectOption('#IWComboBox8', { label: 'PM' });
    await submitting(page, () => page.selectOption('#IWComboBox2', { label: 'North America' }));
    await submitting(page, () => page.selectOption('#IWComboBox3', { label: 'United States' }));
    await submitting(page, () =>
      page.selectOption('#IWComboBox4', { label: 'New York City 40N43 74..' }));
    assert.equal(await page.inputValue('#IWEdit1'), '40.4300');
    assert.equal(await selectedText(page, 'IWComboBox12'), 'N');
    assert.equal(await page.inputValue('#IWEdit6'), '74.0000');
    assert.equal(await selectedText(page, 'IWComboBox13'), 'W');
    assert.equal(await page.inputValue('#IWEdit7'), '4.0000');
    assert.equal(await selectedText(page, 'IWComboBox14'), 'W');
    assert.equal(await page.inputValue('#IWEdit4'), '1967');

    const name = 'Zoë <b>&amp; Ёлка Café';
    await page.fill('#IWEdit5', name);
    await submitting(page, () => page.click('#IWButton1'));
    assert.deepEqual(alerts, []);
    assert.equal(await page.inputValue('#IWEdit5'), name);
    assert.equal(await page.isVisible('#IWURL2'), true);
    const link = await page.getAttribute('#IWURL2', 'href');
    assert.match(link, /\/exe\/Pardo\/\d{1,2}_\d{1,2}_quorel_trs_[0-9a-f]{32}\.htm$/);
    assert.equal(await page.getAttribute('#IWURL2', 'target'), '_blank');
    assert.equal(await page.inputValue('#IWMemo1'), [
      'Your report is ready. You can get it by clicking the link above.',
      `Also you can get it by using this link ${link}`,
      'It will be available on our website for one month.',
    ].join('\n'));

    const report = await browser.context.newPage();
    const response = await report.goto(link);
    assert.equal(response.status(), 200);
    assert.equal(response.headers()['content-type'], 'text/html; charset=windows-1251');
    const text = await report.innerText('body');
    assert.ok(text.includes('Forecast Report for 80 years of Transit and Progressions'));
    assert.ok(text.includes('Text Written By Quorel Velder'));
    const nameLine = /forecast for (.*)/.exec(text);
    assert.equal(nameLine?.[1], name, 'the name shows as typed, as text');
    const span = /forecast from (.+?) to (.+?)\n/.exec(text);
    assert.ok(span, 'the interval line');
    const [from, to] = [reportDate(span[1]), reportDate(span[2])];
    assert.ok(from >= 19870615 && from < 19870700, `starts at age 20: ${span[1]}`);
    const dates = await report.$$eval('center > b > font[color="#FF0000"]:not([size])',
      (fonts) => fonts.map((f) => f.textContent));
    assert.ok(dates.length > 10, `event blocks: ${dates.length}`);
    for (const d of dates) {
      const v = reportDate(d);
      assert.ok(v >= from && v <= to, `event date ${d} inside ${span[1]} .. ${span[2]}`);
    }
    await report.close();
    await page.close();
  });

  test('too few scan definitions: the error is an alert and the button works again', async () => {
    const scanFile = path.join(data, 'Voskaret.scn');
    const full = readFileSync(scanFile, 'latin1');
    // The comments and the first two sections only.
    const sections = full.split(/^(?=\[)/m);
    writeFileSync(scanFile, sections.slice(0, 3).join(''), 'latin1');
    try {
      const page = await browser.context.newPage();
      const alerts = collectAlerts(page);
      await page.goto(`${server.url}/`);
      // The whole birth, so that the press means the same at any hour.
      await page.fill('#IWEdit4', '1975');
      await page.selectOption('#IWComboBox1', { label: 'Mar' });
      await page.fill('#IWEdit2', '10');
      await page.fill('#IWEdit3', '8:45');
      await page.selectOption('#IWComboBox8', { label: 'AM' });
      await page.selectOption('#IWComboBox6', { index: 6 });
      await submitting(page, () => page.click('#IWButton1'));
      assert.deepEqual(alerts, ['List index out of bounds (2)']);
      assert.equal(await page.isVisible('#IWURL2'), false);
      assert.equal(await page.isVisible('#IWMemo1'), false);

      // Not refused as busy: the same error again at once.
      await submitting(page, () => page.click('#IWButton1'));
      assert.deepEqual(alerts, ['List index out of bounds (2)', 'List index out of bounds (2)']);

      // The corrected file serves the next press.
      writeFileSync(scanFile, full, 'latin1');
      await submitting(page, () => page.click('#IWButton1'));
      assert.equal(alerts.length, 2);
      assert.equal(await page.isVisible('#IWURL2'), true);
      await page.close();
    } finally {
      writeFileSync(scanFile, full, 'latin1');
    }
  });
});
