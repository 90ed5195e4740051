// vistrace-render's HTML report in headless Chromium, opened from its file
// with every request but the file's own refused: the summary shows the
// verdict, the graphs draw, a drag zooms them all and a double-click shows
// the whole clip again.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdirSync } from 'node:fs';
import path from 'node:path';
import { pathToFileURL } from 'node:url';
import { OUT, RENDER, launchBrowser } from './viewer_harness.mjs';

const REPORTS = path.join(OUT, 'reports');
const shot = (page, name) => page.screenshot({ path: path.join(OUT, 'screenshots', name + '.png'), fullPage: true });

let browser;

before(async () => {
  mkdirSync(REPORTS, { recursive: true });
  browser = await launchBrowser();
});

after(async () => {
  if (browser) await browser.close();
});

// The report of `args`; vistrace-render exits 4 when the verdict fails.
function makeReport(name, args) {
  const file = path.join(REPORTS, name);
  try {
    execFileSync(RENDER, [...args, '-q', '--report', file], { stdio: ['ignore', 'ignore', 'pipe'] });
  } catch (error) {
    if (error.status !== 4) throw error;
  }
  return file;
}

// The report opened from its file, every other request aborted and counted.
async function openReport(file) {
  const page = await browser.newPage({ viewport: { width: 1280, height: 900 } });
  page.problems = [];
  page.fetched = [];
  page.on('pageerror', (error) => page.problems.push(error.message));
  await page.route('**/*', (route) => {
    const url = route.request().url();
    if (url.startsWith('file:')) return route.continue();
    page.fetched.push(url);
    return route.abort();
  });
  await page.goto(pathToFileURL(file).href);
  await page.waitForFunction(() => window.vistraceReport && window.vistraceReport.ready, null, { timeout: 20000 });
  return page;
}

// Per graph: its canvas's size and how many of its pixels are not the page's white.
function inked(page) {
  return page.$$eval('.uplot canvas', (canvases) => canvases.map((canvas) => {
    const pixels = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
    let ink = 0;
    for (let i = 0; i < pixels.length; i += 4) if (pixels[i + 3] > 0 && (pixels[i] < 250 || pixels[i + 1] < 250 || pixels[i + 2] < 250)) ++ink;
    return { width: canvas.width, height: canvas.height, ink };
  }));
}

const xRanges = (page) => page.evaluate(() => window.vistraceReport.charts.map((u) => [u.scales.x.min, u.scales.x.max]));

test('a failing clip\'s report opens with the network blocked, shows its verdict and draws its graphs', async () => {
  // The clip's frames 10..19 hold a white patch at 109 %: R 103 fails them.
  const file = makeReport('patch.html', [path.join(OUT, 'clips', 'patch.mkv'), '--y', '40', '--width', '60']);
  const page = await openReport(file);
  assert.equal(await page.textContent('#verdict'), 'failed');
  assert.match(await page.textContent('#failing'), /^10-19 \(00:00:00:10-00:00:00:19\)$/);
  assert.match(await page.textContent('table.checks'), /luma\s*Y outside its window\s*failed/);
  const graphs = await inked(page);
  assert.equal(graphs.length, 3, 'the verdict, the levels and the share outside legal');
  for (const graph of graphs) {
    assert.ok(graph.width > 600 && graph.height > 150, JSON.stringify(graph));
    assert.ok(graph.ink > graph.width * 5, `a blank graph: ${JSON.stringify(graph)}`);
  }
  // The failing frames are shaded: the band's share graph's pixels over frame 15 are tinted, over frame 35 not.
  const tint = await page.evaluate(() => {
    const u = window.vistraceReport.charts[2];
    const context = u.ctx;
    const at = (frame) => {
      const x = Math.round(u.valToPos(frame, 'x', true));
      const y = Math.round(u.bbox.top + 4);
      return Array.from(context.getImageData(x, y, 1, 1).data);
    };
    return { failing: at(15), passing: at(35) };
  });
  assert.ok(tint.failing[0] > tint.failing[2] + 10, `frame 15 not shaded: ${tint.failing}`);
  assert.ok(Math.abs(tint.passing[0] - tint.passing[2]) < 10, `frame 35 shaded: ${tint.passing}`);
  // The legend names the frame under the pointer with its time and timecode.
  await page.locator('#graph-levels').scrollIntoViewIfNeeded();
  const box = await page.locator('#graph-levels .u-over').boundingBox();
  await page.mouse.move(box.x + box.width / 2 - 5, box.y + box.height / 2);
  await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2, { steps: 2 });
  await page.waitForFunction(() => /TC/.test(document.querySelector('#graph-levels .u-legend').textContent), null, { timeout: 5000 });
  assert.match(await page.textContent('#graph-levels .u-legend'), /frame\s*2[45]\s+00:00:00\.9[26]0\s+TC 00:00:00:2[45]/);
  await shot(page, 'report-failed');

  // A drag across the levels zooms every graph into those frames; a double-click shows the whole clip again.
  const whole = await xRanges(page);
  await page.mouse.move(box.x + box.width * 0.2, box.y + box.height / 2);
  await page.mouse.down();
  await page.mouse.move(box.x + box.width * 0.4, box.y + box.height / 2, { steps: 5 });
  await page.mouse.up();
  const zoomed = await xRanges(page);
  for (const [min, max] of zoomed) {
    assert.deepEqual([min, max], zoomed[0]);
    assert.ok(min > whole[0][0] + 5 && max < whole[0][1] - 20, `not zoomed: ${zoomed}`);
  }
  await shot(page, 'report-zoomed');
  await page.mouse.dblclick(box.x + box.width / 2, box.y + box.height / 2);
  assert.deepEqual(await xRanges(page), whole);

  await page.emulateMedia({ media: 'print' });
  await shot(page, 'report-print');
  assert.deepEqual(page.fetched, [], 'the page asked for other files or addresses');
  assert.deepEqual(page.problems, []);
  await page.close();
});

test('a passing clip\'s report, RGB and columns, says so and draws its graphs', async () => {
  const file = makeReport('calm.html', [path.join(OUT, 'clips', 'calm.mp4'), '--rgb', '--vertical', '--x', '100']);
  const page = await openReport(file);
  assert.equal(await page.textContent('#verdict'), 'passed');
  assert.equal(await page.textContent('#failing'), 'none');
  assert.match(await page.textContent('#graph-levels .u-legend'), /R min.*G mean.*B max/s);
  const graphs = await inked(page);
  assert.equal(graphs.length, 3);
  for (const graph of graphs) assert.ok(graph.ink > graph.width * 5, `a blank graph: ${JSON.stringify(graph)}`);
  await shot(page, 'report-passed');
  assert.deepEqual(page.fetched, []);
  assert.deepEqual(page.problems, []);
  await page.close();
});

test('a PQ clip\'s report adds the graph of the band\'s light', async () => {
  const file = makeReport('pq.html', [path.join(OUT, 'clips', 'pq.mkv'), '--nits-above', '400']);
  const page = await openReport(file);
  assert.equal(await page.isVisible('#light-figure'), true);
  const graphs = await inked(page);
  assert.equal(graphs.length, 4, 'the verdict, the levels, the share outside legal and the light');
  for (const graph of graphs) assert.ok(graph.ink > graph.width * 5, `a blank graph: ${JSON.stringify(graph)}`);
  assert.match(await page.textContent('#graph-light .u-legend'), /max nits.*mean nits.*above 400 nits/s);
  assert.match(await page.textContent('#summary'), /transfer\s*pq \(from the stream\)/);
  await shot(page, 'report-pq');
  assert.deepEqual(page.fetched, []);
  assert.deepEqual(page.problems, []);
  await page.close();
});
