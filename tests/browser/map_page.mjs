// The page of opforge-map on the shipped x86 tables, in headless Chromium: it loads
// with no console error, shows known cells with their texts and levels in the
// colours of their levels, shows a cell's details on click and on keyboard focus,
// dims a level through the filter, and is usable at 1280x800 and on a phone.
// Usage: node map_page.mjs PAGE.html SCREENSHOT.png
// Prints "N passed, N failed"; exits 1 when a check failed, 2 when it cannot run.
import { execFileSync } from 'node:child_process';
import { existsSync } from 'node:fs';
import { delimiter, join, resolve } from 'node:path';
import { pathToFileURL } from 'node:url';
import { chromium } from 'playwright-core';

const [page_path, screenshot_path] = process.argv.slice(2);
if (!page_path || !screenshot_path) {
  console.error('usage: node map_page.mjs PAGE.html SCREENSHOT.png');
  process.exit(2);
}

// Debian's chromium-headless-shell, or its full chromium, found on PATH.
function find_browser() {
  for (const name of ['chromium-headless-shell', 'chromium', 'chromium-browser']) {
    for (const dir of (process.env.PATH || '').split(delimiter)) {
      const candidate = join(dir, name);
      if (dir && existsSync(candidate)) return candidate;
    }
  }
  return null;
}

const executablePath = find_browser();
if (!executablePath) {
  console.error('no chromium-headless-shell or chromium on PATH');
  process.exit(2);
}
// Chromium's sandbox refuses to run as root; anyone else keeps it.
const args = process.getuid && process.getuid() === 0 ? ['--no-sandbox'] : [];

let passed = 0, failed = 0;
function check(ok, what) {
  if (ok) {
    ++passed;
  } else {
    ++failed;
    console.log('FAILED: ' + what);
  }
}

// The cells whose text a line breaks inside a word: a cell's lines may end only
// after a comma or at a blank, so that no mnemonic, operand or map name is cut.
async function cut_words(page) {
  return page.evaluate(() => {
    const cut = [];
    for (const cell of document.querySelectorAll('button.cell')) {
      const walker = document.createTreeWalker(cell, NodeFilter.SHOW_TEXT);
      for (let node; (node = walker.nextNode());) {
        const text = node.textContent, range = document.createRange();
        let top = null;
        for (let i = 0; i < text.length; ++i) {
          range.setStart(node, i);
          range.setEnd(node, i + 1);
          const rect = range.getClientRects()[0];
          if (!rect) continue;
          if (top !== null && rect.top > top + 2 && !/[, ]/.test(text[i - 1]) && text[i] !== ' ')
            cut.push(cell.dataset.pos + ': ' + text.slice(0, i) + '|' + text.slice(i));
          top = rect.top;
        }
      }
    }
    return cut;
  });
}

// The known cells of data/x86: position, text the cell shows, CPU level.
const KNOWN = [
  ['00', ['add', 'r/m8,r8'], 0],
  ['C8', ['enter', 'imm16,imm8'], 1],
  ['0F 00 /0', ['sldt', 'r16/32/m16'], 2],
  ['0F A0', ['push', 'fs'], 3],
  ['0F B0', ['cmpxchg', 'r/m8,r8'], 4],
  ['0F A2', ['cpuid'], 5],
  ['0F 40', ['cmovo', 'r16/32,r/m16/32'], 6],
  ['D9 E8', ['fld1'], 0],
];

const browser = await chromium.launch({ executablePath, args, headless: true });
try {
  const url = pathToFileURL(resolve(page_path)).href;
  const errors = [];
  const context = await browser.newContext({ viewport: { width: 1280, height: 800 } });
  const page = await context.newPage();
  page.on('console', (m) => { if (m.type() === 'error' || m.type() === 'warning') errors.push(m.text()); });
  page.on('pageerror', (e) => errors.push(String(e)));
  page.on('request', (r) => { if (!r.url().startsWith('file:')) errors.push('request to ' + r.url()); });
  await page.goto(url);

  const cell = (pos) => page.locator(`button.cell[data-pos="${pos}"]`);
  check(await page.locator('button.cell').count() >= 2 * 256, 'the one-byte and 0Fh maps have a cell for every position');
  for (const [pos, texts, level] of KNOWN) {
    const c = cell(pos);
    if (await c.count() !== 1) {
      check(false, `one cell at ${pos}`);
      continue;
    }
    const text = await c.innerText();
    for (const t of texts) check(text.replace(/\s+/g, '').includes(t), `cell ${pos} shows ${t} (it shows ${text})`);
    check(await c.getAttribute('data-level') === String(level), `cell ${pos} has level ${level}`);
    check((await c.getAttribute('class')).split(' ').includes('lv' + level), `cell ${pos} has the colour of level ${level}`);
  }
  const background = (pos) => cell(pos).evaluate((e) => getComputedStyle(e).backgroundColor);
  const colours = new Set();
  for (const [pos] of KNOWN.slice(0, 7)) colours.add(await background(pos));
  check(colours.size === 7, `the seven levels have seven colours (${[...colours].join(' ')})`);
  check(await page.locator('#filter input[type=checkbox]').count() === 7, 'the legend has a box for each level');
  check(await cell('0F 04').getAttribute('data-kind') === 'free', 'a free position shows as free');
  // A group of no instruction is a free position, with no map of its own.
  check(await cell('0F 71').getAttribute('data-kind') === 'free', 'the empty group 0F 71 shows as free');
  check(await page.locator('#map-0F-71').count() === 0, 'the empty group 0F 71 has no map');
  check(await page.locator('#map-80').count() === 1, 'the group 80 has its map');
  // The coprocessor's instructions show the coprocessor they came with, up to the 387.
  for (const [pos, name] of [['D9 E8', '8087'], ['DF E0', '287'], ['DA E9', '387'], ['DA C0', '686'], ['00', '8086']]) {
    const shown = await cell(pos).locator('.lv').innerText();
    check(shown.split(' ')[0] === name, `cell ${pos} shows the level ${name} (it shows ${shown})`);
  }
  let cut = await cut_words(page);
  check(cut.length === 0, `no word cut at 1280: ${cut.slice(0, 8).join(' ; ')}`);

  // Details on click: the operand list, the assembler forms with their bytes.
  await cell('0F A0').click();
  let details = await page.locator('#details').innerText();
  check(details.includes('0F A0') && details.includes('push') && details.includes('386'), 'a click shows the details: ' + details);
  check(/push fs\s*→\s*0F A0/.test(details), 'the details show an assembler form with its bytes: ' + details);
  await cell('99').click();
  details = await page.locator('#details').innerText();
  check(details.includes('66h: cdq'), 'the details show the 66h alternate of cwd: ' + details);
  await cell('80').click();
  details = await page.locator('#details').innerText();
  check(details.includes('Open the map 80'), 'a group leads to its map: ' + details);
  await cell('D9 E8').click();
  details = await page.locator('#details').innerText();
  check(/CPU\s*8087/.test(details), 'the details of fld1 name the 8087: ' + details);

  // Keyboard: a cell reached with the keyboard shows its details, the arrows move.
  await cell('00').focus();
  await page.keyboard.press('ArrowRight');
  check(await page.evaluate(() => document.activeElement.dataset.pos) === '01', 'the right arrow moves to 01');
  await page.keyboard.press('ArrowDown');
  check(await page.evaluate(() => document.activeElement.dataset.pos) === '11', 'the down arrow moves to 11');
  details = await page.locator('#details').innerText();
  check(details.includes('11') && details.includes('adc'), 'keyboard focus shows the details: ' + details);

  // The filter dims the cells of a level and no other.
  const opacity = (pos) => cell(pos).evaluate((e) => Number(getComputedStyle(e).opacity));
  check(await opacity('0F A0') === 1, 'a 386 cell is shown before the filter');
  await page.locator('#filter input[data-level="3"]').uncheck();
  await page.waitForTimeout(200);
  check(await opacity('0F A0') < 0.5, 'unticking 386 dims 0F A0');
  check(await opacity('00') === 1 && await opacity('0F B0') === 1, 'unticking 386 leaves 8086 and 486 cells');
  await page.locator('#filter input[data-level="3"]').check();
  await page.waitForTimeout(200);
  check(await opacity('0F A0') === 1, 'ticking 386 again shows 0F A0');

  // Usable at 1280x800: the one-byte map and the details fit without scrolling sideways.
  await cell('0F A0').click();
  const wide = await page.evaluate(() => ({
    page: document.documentElement.scrollWidth,
    table: document.querySelector('section table').getBoundingClientRect().right,
    aside: document.getElementById('details').getBoundingClientRect(),
  }));
  check(wide.page <= 1280, `no sideways scrolling at 1280 (page ${wide.page})`);
  check(wide.table <= wide.aside.left + 1, `the map ends before the details (${wide.table}, ${wide.aside.left})`);
  await page.evaluate(() => window.scrollTo(0, 0));
  await page.screenshot({ path: screenshot_path });
  check(errors.length === 0, 'no console error, warning or request: ' + errors.join(' | '));
  await context.close();

  // A phone: the page does not scroll sideways (the maps scroll in their boxes), the
  // text stays readable and a tapped cell's details are in view.
  const phone = await browser.newContext({ viewport: { width: 390, height: 844 }, isMobile: true, hasTouch: true, deviceScaleFactor: 2 });
  const small = await phone.newPage();
  await small.goto(url);
  const narrow = await small.evaluate(() => ({
    page: document.documentElement.scrollWidth,
    font: parseFloat(getComputedStyle(document.querySelector('button.cell b')).fontSize),
  }));
  check(narrow.page <= 391, `no sideways scrolling of the page on a phone (${narrow.page})`);
  check(narrow.font >= 11, `cell text of at least 11px on a phone (${narrow.font})`);
  // The first screen reaches the grid: its first row starts in the top 40 %.
  const first_row = await small.evaluate(() => document.querySelector('section table tbody tr').getBoundingClientRect().top);
  check(first_row < 0.4 * 844, `the grid starts within the first screen on a phone (at ${first_row}px of 844)`);
  cut = await cut_words(small);
  check(cut.length === 0, `no word cut on a phone: ${cut.slice(0, 8).join(' ; ')}`);
  await small.locator('button.cell[data-pos="0F A2"]').tap();
  const box = await small.locator('#details').boundingBox();
  const tapped = await small.locator('#details').innerText();
  check(tapped.includes('cpuid') && box && box.y < 844 && box.y + 20 < 844, 'a tap shows the details in view on a phone');
  await phone.close();
} finally {
  await browser.close();
}
console.log(`${passed} passed, ${failed} failed`);
process.exit(failed ? 1 : 0);
