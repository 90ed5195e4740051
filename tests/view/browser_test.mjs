// vistrace-view in headless Chromium: what a user sees and does, checked
// against what vistrace-render writes for the same frame and settings.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import path from 'node:path';
import { copyFileSync, statSync, truncateSync } from 'node:fs';
import {
  OUT, startViewer, launchBrowser, openPage, waitForPaint, settle, renderPng, renderStats, commandArguments,
  monitorDifference, exportedCommand, rawGet, renderJobPng, renderStatsText, renderFailure,
} from './viewer_harness.mjs';

const CLIP = path.join(OUT, 'clips', 'clip.mp4');
const CUT = path.join(OUT, 'clips', 'cut.y4m');
const clip = (name) => path.join(OUT, 'clips', name);
const shot = (page, name) => page.screenshot({ path: path.join(OUT, 'screenshots', name + '.png') });

let viewer, browser, page;

before(async () => {
  viewer = await startViewer(CLIP);
  browser = await launchBrowser();
  page = await openPage(browser, viewer.url);
});

after(async () => {
  if (browser) await browser.close();
  if (viewer) {
    const ended = await viewer.stop();
    // Ctrl-C ends the server cleanly.
    assert.equal(ended.code, 0, ended.stderr);
    assert.match(ended.stderr, /stopped by SIGINT/);
  }
});

async function assertMonitorMatchesRenderer(what, on = page) {
  await settle(on);
  const args = commandArguments(await exportedCommand(on));
  const difference = await monitorDifference(on, renderPng(args));
  assert.deepEqual(difference, { differing: 0 }, `${what}: the page's monitor differs from vistrace-render ${args.join(' ')}`);
  return args;
}

// A viewer of its own on `file`, and a page on it at `query`; both end with the case.
async function withViewer(file, query, work, ready = undefined) {
  const own = await startViewer(file);
  const tab = await openPage(browser, own.url.replace('/?', '/?' + (query ? query + '&' : '')), undefined, ready);
  try {
    await work(tab, own);
  } finally {
    await tab.close();
    await own.stop();
  }
}

// How the picture on the page now differs from the one saved before: the largest difference of any
// channel, and the share of channel values more than 2 apart.
async function pictureChange(tab, save) {
  return tab.evaluate((keep) => {
    const canvas = document.getElementById('picture');
    const data = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
    if (keep) { window.savedPicture = data; return 0; }
    let largest = 0, beyond = 0;
    for (let i = 0; i < data.length; ++i) {
      const difference = Math.abs(data[i] - window.savedPicture[i]);
      largest = Math.max(largest, difference);
      if (difference > 2) ++beyond;
    }
    return { largest, beyondTwo: beyond / data.length };
  }, save);
}

test('the page loads and shows frame 0, its monitor and figures as the renderer makes them', async () => {
  assert.equal(await page.evaluate(() => window.vistrace.frame), 0);
  assert.match(await page.textContent('#frame-text'), /frame 0 of 50 .*00:00:00\.000 .*TC 00:00:00:00/);
  const args = await assertMonitorMatchesRenderer('frame 0');
  const figures = await page.evaluate(() => window.vistrace.figures);
  assert.deepEqual(figures, renderStats(args));
  assert.match(await page.textContent('#colour'), /bt601 \(assumed\)/);
  assert.deepEqual(page.problems, []);
  await shot(page, 'frame-0');
});

test('scrubbing and going to a frame number or time code show the frame asked for', async () => {
  for (const [how, frame] of [['scrub', 17], ['number', 31], ['timecode', 42]]) {
    const paints = await page.evaluate(() => window.vistrace.paints);
    if (how === 'scrub') {
      await page.$eval('#scrub', (scrub, f) => { scrub.value = String(f); scrub.dispatchEvent(new Event('input')); }, frame);
    } else {
      await page.fill('#goto-text', how === 'number' ? String(frame) : '00:00:01:17');
      await page.click('#goto button');
    }
    await waitForPaint(page, paints, frame);
    assert.match(await page.textContent('#frame-text'), new RegExp(`frame ${frame} of 50`));
    assert.match(page.url(), new RegExp(`frame=${frame}`));
    await assertMonitorMatchesRenderer(`${how} to frame ${frame}`);
  }
  // Scrubbing on without waiting: the frames passed over are given up, the last one is shown, no error.
  const errorsBefore = await page.evaluate(() => window.vistrace.errors);
  const paints = await page.evaluate(() => window.vistrace.paints);
  for (const frame of [3, 47, 25, 40, 9]) {
    await page.$eval('#scrub', (scrub, f) => { scrub.value = String(f); scrub.dispatchEvent(new Event('input')); }, frame);
  }
  await waitForPaint(page, paints, 9);
  await assertMonitorMatchesRenderer('scrubbing on to frame 9');
  assert.equal(await page.evaluate(() => window.vistrace.frame), 9);
  assert.equal(await page.evaluate(() => window.vistrace.errors), errorsBefore);
  for (const [text, message] of [['00:00:01:30', /no timecode of .*25 frames a second/], ['00:00:05:00', /has frames 0 to 49/],
    ['50', /has frames 0 to 49/],
    ['soon', /give a frame number/]]) {
    const errors = await page.evaluate(() => window.vistrace.errors);
    await page.fill('#goto-text', text);
    await page.click('#goto button');
    await page.waitForFunction((e) => window.vistrace.errors > e, errors);
    assert.match(await page.textContent('#error'), message, text);
  }
});

test('the timeline shows each frame\'s own time and timecode, and goes to them', async () => {
  // Drop-frame from a start timecode (frame 2 is past the minute, where 00 and 01 drop); a variable rate.
  for (const [name, frame, go, to] of [['ntsc.mov', 2, '01:01:00;03', 3], ['vfr.mkv', 12, '00:00:00.720', 13]]) {
    await withViewer(clip(name), `frame=${frame}`, async (tab) => {
      await tab.waitForFunction((f) => window.vistrace.frame === f, frame);
      const stats = renderStats([clip(name), '--frames', String(frame)]);
      const time = await tab.evaluate(() => window.vistrace.time);
      assert.equal(time.seconds, stats.time, name);
      assert.equal(time.timecode, stats.timecode, name);
      assert.match(await tab.textContent('#frame-text'), new RegExp(`TC ${stats.timecode}`));
      const paints = await tab.evaluate(() => window.vistrace.paints);
      await tab.fill('#goto-text', go);
      await tab.click('#goto button');
      await waitForPaint(tab, paints, to);
      if (name === 'ntsc.mov') await tab.screenshot({ path: path.join(OUT, 'screenshots', 'drop-frame.png') });
    });
  }
});

test('HDR: the monitor has the light scale and the guides on the reference white, as the renderer draws it', async () => {
  await withViewer(clip('pq.mp4'), '', async (tab) => {
    let args = await assertMonitorMatchesRenderer('PQ, the light scale by default', tab);
    assert.ok(await tab.evaluate(() => document.getElementById('monitor').width > 320), 'the scale\'s margin');
    const white = await tab.evaluate(() => window.vistrace.drawnWith.guide1);
    assert.ok(white > 2300 && white < 2450, `the reference white at ${white}`);
    assert.equal(await tab.inputValue('input[type="number"][aria-label="guide2"]'), String(white));
    assert.ok(await tab.isChecked('input[type="checkbox"][aria-label="guides"]'));
    assert.match(await tab.textContent('#colour'), /pq \(the stream\)[\s\S]*bt2020 \(the stream\)[\s\S]*mastering display/);
    const light = renderStats(args).light;
    assert.match(await tab.textContent('#light-figures'), new RegExp(`max ${light.max_nits.toFixed(1)} nits`));
    await tab.screenshot({ path: path.join(OUT, 'screenshots', 'hdr-light-scale.png') });
    for (const choice of ['percent', 'off', 'nits']) {
      await tab.selectOption('select[aria-label="light-scale"]', choice);
      args = await assertMonitorMatchesRenderer(`--light-scale ${choice}`, tab);
      assert.ok(args.join(' ').includes(`--light-scale ${choice}`));
      assert.equal(await tab.evaluate(() => document.getElementById('monitor').width > 320), choice !== 'off', choice);
    }
    // A guide the user places stays there, and the other stays on the white.
    await tab.fill('input[type="number"][aria-label="guide1"]', '1000');
    args = await assertMonitorMatchesRenderer('a guide placed', tab);
    assert.ok(args.join(' ').includes(`--guide1 1000 --guide2 ${white}`), args.join(' '));
    for (const layout of ['vectorscope-rows', 'rgb-columns', 'position-rows']) {
      await tab.click(`[data-layout="${layout}"]`);
      await assertMonitorMatchesRenderer(`PQ ${layout}`, tab);
    }
  });
});

test('the picture shows the stream\'s colours, whichever colour the plug-in is handed', async () => {
  // The YC waveform is handed the coded values, the vectorscope the picture converted into BT.601:
  // the picture on the page is the same either way (a BT.601 reading of BT.709 is not).
  for (const name of ['hd709.mp4', 'pq.mp4']) {
    await withViewer(clip(name), '', async (tab) => {
      await settle(tab);
      await pictureChange(tab, true);
      assert.equal(await tab.textContent('#handed'), 'coded');
      await tab.click('[data-layout="vectorscope-rows"]');
      await settle(tab);
      assert.equal(await tab.textContent('#handed'), 'bt601');
      const change = await pictureChange(tab, false);
      // PQ's highlights beyond SDR white clip in another order on the way into BT.601: a few pixels.
      if (name === 'pq.mp4') assert.ok(change.beyondTwo < 0.001, `${name}: ${JSON.stringify(change)}`);
      else assert.ok(change.largest <= 2, `${name}: ${JSON.stringify(change)}`);
      await tab.screenshot({ path: path.join(OUT, 'screenshots', `picture-${name.split('.')[0]}.png`) });
    });
  }
});

test('dragging the band and its edge changes the measured rows, the monitor and the figures', async () => {
  await page.click('[data-layout="yc-rows"]');
  await settle(page);
  const band = await page.locator('#band').boundingBox();
  const canvas = await page.locator('#picture').boundingBox();
  const before = await page.evaluate(() => window.vistrace.figures.first_line);
  // Move the band 40 picture rows down.
  const x = band.x + band.width / 2, y = band.y + band.height / 2;
  await page.mouse.move(x, y);
  await page.mouse.down();
  const pictureScale = Math.min(canvas.width / 320, canvas.height / 240);
  for (let step = 1; step <= 4; ++step) await page.mouse.move(x, y + step * 10 * pictureScale);
  await page.mouse.up();
  await settle(page);
  let figures = await page.evaluate(() => window.vistrace.figures);
  assert.ok(Math.abs(figures.first_line - (before + 40)) <= 1, `first line ${figures.first_line}, from ${before}`);
  assert.match(page.url(), new RegExp(`y=${figures.first_line}`));
  let args = await assertMonitorMatchesRenderer('after moving the band');
  assert.deepEqual(figures, renderStats(args));
  // Drag the lower edge 20 rows further down: the band grows to 21 rows.
  const moved = await page.locator('#band').boundingBox();
  const edge = moved.y + moved.height + 2;  // just below a band too thin to grip from inside
  await page.mouse.move(x, edge);
  await page.mouse.down();
  await page.mouse.move(x, edge + 10 * pictureScale);
  await page.mouse.move(x, edge + 20 * pictureScale);
  await page.mouse.up();
  await settle(page);
  figures = await page.evaluate(() => window.vistrace.figures);
  assert.ok(Math.abs(figures.line_count - 21) <= 1, `${figures.line_count} rows`);
  args = await assertMonitorMatchesRenderer('after widening the band');
  assert.deepEqual(figures, renderStats(args));
  await shot(page, 'band-dragged');
  // Double-click on the band: every line; again: the band comes back.
  await page.dblclick('#band');
  await settle(page);
  figures = await page.evaluate(() => window.vistrace.figures);
  assert.equal(figures.line_count, 240);
  args = await assertMonitorMatchesRenderer('every line');
  assert.ok(args.includes('--every-line'));
  await page.dblclick('#band');
  await settle(page);
  assert.ok(Math.abs((await page.evaluate(() => window.vistrace.figures.line_count)) - 21) <= 1);
});

test('an anamorphic picture is shown as wide as it is meant to be, and the band lands where it is pressed', async () => {
  await withViewer(clip('anamorphic.mp4'), '', async (tab) => {
    await settle(tab);
    const box = await tab.locator('#picture').boundingBox();
    assert.ok(Math.abs(box.width / box.height - 16 / 9) < 0.01, `${box.width}x${box.height}`);
    await tab.mouse.click(box.x + box.width / 2, box.y + box.height * 0.75);
    await settle(tab);
    const first = await tab.evaluate(() => window.vistrace.figures.first_line);
    assert.ok(Math.abs(first - 432) <= 2, `a press three quarters down a 576-row picture measures row ${first}`);
    await assertMonitorMatchesRenderer('anamorphic', tab);
  });
});

test('each layout, one click apart, is the renderer\'s', async () => {
  for (const layout of ['yc-rows', 'yc-columns', 'rgb-rows', 'rgb-columns', 'vectorscope-rows', 'vectorscope-columns',
    'position-rows', 'position-columns']) {
    await page.click(`[data-layout="${layout}"]`);
    await assertMonitorMatchesRenderer(layout);
    assert.equal(await page.getAttribute(`[data-layout="${layout}"]`, 'aria-pressed'), 'true');
    await shot(page, 'layout-' + layout);
  }
  await page.click('[data-layout="yc-rows"]');
});

test('each setting of the filter table is a control, and the monitor follows it', async () => {
  const tracks = { span: '2', channels: '1', guide1: '50', guide2: '150', width: '8', x: '40', y: '60' };
  for (const [option, value] of Object.entries(tracks)) {
    await page.fill(`input[type="number"][aria-label="${option}"]`, value);
    const args = await assertMonitorMatchesRenderer(`--${option} ${value}`);
    if (option !== 'x') assert.ok(args.join(' ').includes(`--${option} ${value}`), args.join(' '));
  }
  for (const option of ['round8', 'ccir601', 'no-join', 'invert', 'guides', 'rgb', 'vertical', 'vectorscope', 'position']) {
    await page.check(`input[type="checkbox"][aria-label="${option}"]`);
    await assertMonitorMatchesRenderer(`--${option}`);
    await page.uncheck(`input[type="checkbox"][aria-label="${option}"]`);
  }
  await shot(page, 'settings');
});

// The filter table as the host shows it: option, the host's label, its English reading.
const TABLE = [['x', 'X', 'X'], ['y', 'Y', 'Y'], ['width', '幅', 'width'], ['span', '前後', 'before and after'],
  ['channels', '表示', 'display'], ['guide1', '目安1', 'guide 1'], ['guide2', '目安2', 'guide 2'],
  ['vectorscope', '色ベクトル表示', 'colour vector display'], ['rgb', 'RGB表示', 'RGB display'],
  ['vertical', '縦方向表示', 'vertical display'], ['position', '位置表示', 'position display'],
  ['round8', 'YCbCrを8bit精度に丸める', 'round YCbCr to 8-bit precision'],
  ['ccir601', '補助線をCCIR601用にする', 'auxiliary lines for CCIR 601'],
  ['no-join', '点の間を線でつながない', 'do not join the points with lines'],
  ['invert', 'BW反転表示', 'black and white inverted'], ['guides', '目安線表示', 'guide line display']];

test('every setting of the filter table is there, under the host\'s label, with the renderer\'s range', async () => {
  const rows = await page.$$eval('#settings .setting', (all) => all.map((row) => ({
    label: row.querySelector('.label').textContent, option: row.querySelector('input, select').getAttribute('aria-label') ||
      row.querySelector('input[type="number"]')?.getAttribute('aria-label'),
  })));
  for (const [option, label, reading] of TABLE) {
    const row = rows.find((r) => r.option === option);
    assert.ok(row, `no control for --${option}`);
    assert.equal(row.label, label === reading ? label : `${label} — ${reading}`, option);
  }
  // A 320x240 clip, measured in rows and then in columns: the page's limits are the renderer's.
  const host = { Host: `127.0.0.1:${viewer.port}` };
  const cookie = (await rawGet(viewer.port, `/?token=${viewer.token}`, host)).headers['set-cookie'][0].split(';')[0];
  for (const [option, maximum, extra] of [['y', 239, []], ['width', 240, []], ['span', 5, []], ['channels', 3, []],
    ['guide1', 4095, []], ['guide2', 4095, []], ['x', 319, ['vertical']], ['width', 320, ['vertical']]]) {
    for (const check of extra) await page.check(`input[type="checkbox"][aria-label="${check}"]`);
    await settle(page);
    const field = `input[type="number"][aria-label="${option}"]`;
    assert.equal(await page.getAttribute(field, 'max'), String(maximum), `--${option} ${extra}`);
    const args = [CLIP, '--frames', '0', ...extra.map((c) => '--' + c), `--${option}`];
    assert.ok(renderPng([...args, String(maximum)]).length > 0);
    assert.throws(() => renderPng([...args, String(maximum + 1)]), undefined, `vistrace-render --${option} ${maximum + 1}`);
    const query = `frame=0&${extra.map((c) => c + '=1&').join('')}${option}=${maximum + 1}`;
    assert.equal((await rawGet(viewer.port, `/api/frame?${query}`, { ...host, Cookie: cookie })).status, 400, query);
    for (const check of extra) await page.uncheck(`input[type="checkbox"][aria-label="${check}"]`);
  }
});

test('rows or columns: the toggle measures the other way, as the renderer does', async () => {
  for (const [toggle, orientation] of [['#orientation-columns', 'columns'], ['#orientation-rows', 'rows']]) {
    await page.check(toggle);
    await settle(page);
    assert.equal(await page.evaluate(() => window.vistrace.figures.orientation), orientation);
    const args = await assertMonitorMatchesRenderer(orientation);
    assert.equal(args.includes('--vertical'), orientation === 'columns');
  }
});

test('the graphs of the whole clip appear, and a click on one seeks there', async () => {
  await page.waitForFunction(() => window.vistrace.graphDone, null, { timeout: 30000 });
  assert.equal(await page.evaluate(() => window.vistrace.graphRows), 50);
  const over = await page.locator('#graph-levels .u-over').boundingBox();
  const paints = await page.evaluate(() => window.vistrace.paints);
  await page.mouse.click(over.x + over.width * 0.5, over.y + over.height / 2);
  await waitForPaint(page, paints);
  await settle(page);
  const frame = await page.evaluate(() => window.vistrace.frame);
  assert.ok(Math.abs(frame - 24.5) <= 1.5, `a click half way seeks to frame ${frame}`);
  // The figures of the graphs are --stats of the same band.
  const csv = await page.evaluate(async () => (await fetch(document.getElementById('export-csv').href)).text());
  const lines = csv.trim().split('\n');
  assert.equal(lines.length, 51);
  assert.match(lines[0], /^frame,time,timecode,/);
  // The wheel zooms into a range; "whole clip" shows all of it again.
  await page.mouse.move(over.x + over.width * 0.5, over.y + over.height / 2);
  for (let i = 0; i < 4; ++i) await page.mouse.wheel(0, -100);
  const [first, last] = await page.evaluate(() => window.vistrace.graphRange);
  assert.ok(first > 0 && last < 49 && first < 25 && last > 24, `zoomed around frame 25 to ${first}..${last}`);
  await shot(page, 'graphs-zoomed');
  await page.click('#zoom-reset');
  assert.deepEqual(await page.evaluate(() => window.vistrace.graphRange), [0, 49]);
  await shot(page, 'graphs');
});

test('keys step, jump and play', async () => {
  await page.evaluate(() => document.activeElement && document.activeElement.blur());
  const press = async (key, frame) => {
    const paints = await page.evaluate(() => window.vistrace.paints);
    await page.keyboard.press(key);
    await waitForPaint(page, paints, frame);
  };
  await press('Home', 0);
  await press('ArrowRight', 1);
  await press('Shift+ArrowRight', 11);
  await press('ArrowLeft', 10);
  await press('Shift+ArrowLeft', 0);
  await press('End', 49);
  await press('Home', 0);
  // A setting's slider keeps its arrows: the setting moves, the frame stays.
  const span = page.locator('input[type="range"][data-option="span"]');
  const before = Number(await span.inputValue());
  await span.focus();
  await page.keyboard.press('ArrowRight');
  await settle(page);
  assert.equal(await page.evaluate(() => window.vistrace.frame), 0);
  assert.equal(Number(await span.inputValue()), before + 1);
  await page.keyboard.press('ArrowLeft');
  await page.evaluate(() => document.activeElement.blur());
  await page.keyboard.press('Space');
  await page.waitForFunction(() => window.vistrace.frame >= 10, null, { timeout: 20000 });
  await page.keyboard.press('Space');
  await settle(page);
  const stopped = await page.evaluate(() => window.vistrace.frame);
  await page.waitForTimeout(300);
  assert.equal(await page.evaluate(() => window.vistrace.frame), stopped, 'Space pauses');
});

test('the exported command line is the renderer\'s for what is on screen', async () => {
  await page.click('#export-command');
  await page.waitForFunction(() => document.getElementById('command-text').value !== '');
  const command = await page.inputValue('#command-text');
  assert.match(command, /^vistrace-render .*clip\.mp4 --frames \d+/);
  const difference = await monitorDifference(page, renderPng(commandArguments(command)));
  assert.deepEqual(difference, { differing: 0 });
  const job = JSON.parse(await page.inputValue('#job-text'));
  assert.deepEqual(await monitorDifference(page, renderJobPng(job)), { differing: 0 }, 'the job');
  const png = await page.evaluate(async () => {
    const bytes = new Uint8Array(await (await fetch(document.getElementById('export-png').href)).arrayBuffer());
    let text = '';
    for (const byte of bytes) text += String.fromCharCode(byte);
    return btoa(text);
  });
  assert.deepEqual(await monitorDifference(page, Buffer.from(png, 'base64')), { differing: 0 }, 'the monitor PNG');
  await shot(page, 'command');
  await page.click('#command-dialog button');
});

test('the figures\' exports are what --stats writes, time and timecode included', async () => {
  await withViewer(clip('ntsc.mov'), 'y=30&width=3', async (tab) => {
    await tab.waitForFunction(() => window.vistrace.graphDone, null, { timeout: 30000 });
    for (const format of ['csv', 'jsonl']) {
      const exported = await tab.evaluate(async (id) => (await fetch(document.getElementById(id).href)).text(), `export-${format}`);
      assert.equal(exported, renderStatsText([clip('ntsc.mov'), '--y', '30', '--width', '3'], format), format);
    }
  });
});

test('the viewer\'s --levels codes is the exported command\'s too', async () => {
  const own = await startViewer(CLIP, ['--levels', 'codes']);
  try {
    const tab = await openPage(browser, own.url);
    const args = await assertMonitorMatchesRenderer('--levels codes', tab);
    assert.ok(args.join(' ').includes('--levels codes'), args.join(' '));
    assert.deepEqual(await tab.evaluate(() => window.vistrace.figures), renderStats(args));
    await tab.close();
  } finally {
    await own.stop();
  }
});

test('a damaged frame is named on the page, and the last picture stays', async () => {
  const damaged = await startViewer(CUT);
  try {
    const other = await openPage(browser, damaged.url);
    await other.fill('#goto-text', '8');
    await other.click('#goto button');
    await other.waitForSelector('#error:not([hidden])', { timeout: 20000 });
    assert.match(await other.textContent('#error'), /frame 8.*truncated/);
    assert.equal(await other.getAttribute('#picture', 'data-painted'), '1');
    // The graphs keep the frames read before the damage.
    await other.waitForFunction(() => window.vistrace.graphRows === 8 && /stopped/.test(document.getElementById('graph-status').textContent));
    assert.deepEqual(await other.evaluate(() => window.vistrace.graphRange), [0, 7]);
    await shot(other, 'damaged');
    await other.close();
  } finally {
    await damaged.stop();
  }
});

test('a file that cannot be read: the page says why in the renderer\'s words, its controls disabled', async () => {
  // As root, the file without permission is read as nobody.
  const asNobody = process.getuid() === 0 ? ['setpriv', '--reuid=nobody', '--regid=nogroup', '--clear-groups'] : [];
  for (const [name, wrong, prefix] of [['missing.mp4', /cannot open: No such file or directory/],
    ['unreadable.mp4', /not a video file FFmpeg's libraries read/], ['audio.m4a', /holds no video stream/],
    ['header.mp4', /./], ['folder.mp4', /is a directory/], ['noperm.mp4', /cannot open: Permission denied/, asNobody]]) {
    const file = clip(name);
    const said = prefix ? null : renderFailure(file);
    const own = await startViewer(file, [], prefix);
    const tab = await openPage(browser, own.url, undefined, () => window.vistrace && window.vistrace.unreadable !== undefined);
    try {
      const error = await tab.textContent('#error');
      assert.match(error, new RegExp(name.replace('.', '\\.') + ': '), name);
      assert.match(error, wrong, name);
      if (said) assert.equal(error, said, `${name}: the page's words are the renderer's`);
      assert.ok(own.stderr().includes(error), `${name}: the terminal says it too: ${own.stderr()}`);
      const shown = await tab.evaluate(() => ({
        enabled: [...document.querySelectorAll('button, input, select')].filter((c) => !c.disabled).map((c) => c.id),
        links: [...document.querySelectorAll('#exports a')].filter((a) => a.hasAttribute('href')).length,
        // The picture holds the message, not an empty canvas.
        inked: (() => {
          const canvas = document.getElementById('picture');
          const data = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
          return canvas.width > 0 && data.some((v, i) => i % 4 === 0 && v > 200);
        })(),
      }));
      assert.deepEqual(shown, { enabled: [], links: 0, inked: true }, name);
      const answer = await rawGet(own.port, `/api/frame?frame=0&token=${own.token}`, { Host: `127.0.0.1:${own.port}` });
      assert.deepEqual([answer.status, JSON.parse(answer.body).error], [422, error], name);
      assert.deepEqual(tab.problems, [], name);
      if (name === 'unreadable.mp4') await shot(tab, 'unreadable');
    } finally {
      await tab.close();
      const ended = await own.stop();
      assert.equal(ended.code, 1, `${name}: ${ended.stderr}`);
    }
  }
});

test('bad flags, a band the frame cannot hold and a port in use fail at once, before any page', async () => {
  for (const [args, status, message] of [[[CLIP, '--width', '0'], 2, /--width/], [[clip('unreadable.mp4'), '--span', '99'], 2, /--span/],
    [[CLIP, '--y', '5000'], 2, /--y 5000: outside the range 0\.\.239/],
    [[CLIP, '--port', String(viewer.port)], 1, /cannot listen on 127\.0\.0\.1 port/]]) {
    await assert.rejects(startViewer(args[0], args.slice(1)), (error) => {
      assert.match(error.message, new RegExp(`ended \\(${status}\\)`), args.join(' '));
      assert.match(error.message, message, args.join(' '));
      return true;
    });
  }
});

test('no state shows a blank picture: a missing frame, a frame past the end, the file cut short while shown', async () => {
  const live = clip('live.mp4');
  copyFileSync(CLIP, live);
  // [file, frame to open, what to do, the message, the frame whose picture stays (-1: the message in its place)]
  for (const [file, frame, act, message, stays] of [
    [clip('hole.mp4'), 12, null, /hole\.mp4: frame 12 is missing: the material lists it, but it did not decode/, -1],
    [clip('hole.mp4'), 11, 'step', /frame 12 is missing/, 11],
    [CLIP, 99, null, null, 49],
    [live, 0, 'cut', /live\.mp4: frame 45 cannot be read: the material ends before it, though it listed 50 frames/, 0]]) {
    await withViewer(file, `frame=${frame}`, async (tab) => {
      if (act === 'cut') await tab.waitForFunction(() => window.vistrace.graphDone);
      const errors = await tab.evaluate(() => window.vistrace.errors);
      if (act === 'step') await tab.keyboard.press('ArrowRight');
      if (act === 'cut') {
        truncateSync(live, Math.floor(statSync(CLIP).size / 3));
        await tab.$eval('#scrub', (scrub) => { scrub.value = '45'; scrub.dispatchEvent(new Event('input')); });
      }
      if (act) await tab.waitForFunction((e) => window.vistrace.errors > e, errors);
      if (message) {
        await tab.waitForSelector('#error:not([hidden])');
        assert.match(await tab.textContent('#error'), message);
      }
      const picture = await tab.evaluate(() => {
        const canvas = document.getElementById('picture');
        const data = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
        return { painted: canvas.dataset.painted === '1', inked: data.some((v, i) => i % 4 === 0 && v > 200),
          frame: window.vistrace.frame };
      });
      assert.ok(picture.inked, `${file} ${frame}: a blank picture`);
      assert.deepEqual([picture.painted, picture.painted ? picture.frame : -1], [stays >= 0, stays], `${file} ${frame} ${act}`);
      if (act === 'cut') await shot(tab, 'cut-while-shown');
    }, () => window.vistrace && (window.vistrace.paints > 0 || window.vistrace.errors > 0));
  }
});

test('playback of a variable-rate clip shows each frame at its own time, in order', async () => {
  const file = clip('vfr-steps.mp4');
  const times = renderStatsText([file], 'jsonl').trim().split('\n').map((line) => JSON.parse(line).time);
  await withViewer(file, 'frame=0', async (tab) => {
    assert.deepEqual(await tab.evaluate(() => window.vistrace.clipTimes), times);
    await tab.click('#play');
    await tab.waitForFunction(() => window.vistrace.frame === 29, null, { timeout: 30000 });
    const { start, events } = await tab.evaluate(() => ({ start: window.vistrace.playStart, events: window.vistrace.events }));
    // What was painted after play was pressed, against the page's own clock from then.
    const shown = events.filter((e) => e.painted >= start.time).map((e) => [e.frame, (e.painted - start.time) / 1000]);
    const frames = shown.map(([frame]) => frame);
    assert.deepEqual(frames, [...frames].sort((a, b) => a - b), 'in order');
    assert.equal(new Set(frames).size, frames.length, 'each once');
    // None before its time (by the nominal 25 frames a second, frames 10 to 29 would come 0.4 to 2.0 s early).
    const early = shown.filter(([frame, at]) => at < times[frame] - times[start.frame] - 0.05);
    assert.deepEqual(early, [], 'frames shown before their time');
    // The frames of 0.2 s each are shown, not passed over.
    assert.ok(frames.filter((f) => f >= 10 && f < 20).length >= 8, `frames shown: ${frames}`);
  });
});

test('a clip cut short: the viewer counts and numbers the frames as the renderer renders them', async () => {
  for (const part of [3, 5, 7]) {
    const file = clip(`cut${part}.mp4`);
    const records = renderStatsText([file], 'jsonl').trim().split('\n').map((line) => JSON.parse(line));
    const own = await startViewer(file);
    try {
      const ask = async (target) => {
        const answer = await rawGet(own.port, `${target}&token=${own.token}`, { Host: `127.0.0.1:${own.port}` });
        if (answer.status !== 200 || !target.startsWith('/api/frame')) return [answer.status, JSON.parse(answer.body)];
        const length = [0, 1, 2, 3].reduce((sum, i) => sum + answer.body.charCodeAt(i) * 256 ** i, 0);
        return [200, JSON.parse(answer.body.slice(4, 4 + length))];
      };
      const [, info] = await ask('/api/clip?');
      assert.equal(info.frame_count, records.at(-1).frame + 1, `cut at ${part}/10`);
      const shown = [];
      for (let n = 0; n < info.frame_count; ++n) {
        const [status, head] = await ask(`/api/frame?frame=${n}&picture=0`);
        if (status === 200) shown.push([head.frame, head.time.seconds]);
      }
      assert.deepEqual(shown, records.map((r) => [r.frame, r.time]), `cut at ${part}/10`);
    } finally {
      await own.stop();
    }
  }
});

test('requests without the token, with a foreign Host, or with bad parameters are refused', async () => {
  const host = { Host: `127.0.0.1:${viewer.port}` };
  for (const target of ['/', '/api/clip', '/api/frame?frame=0', '/viewer.js']) {
    const answer = await rawGet(viewer.port, target, host);
    assert.equal(answer.status, 403, target);
  }
  const token = `token=${viewer.token}`;
  for (const foreign of ['evil.example', `evil.example:${viewer.port}`, '127.0.0.1.evil.example', `127.0.0.2:${viewer.port}`]) {
    const answer = await rawGet(viewer.port, `/?${token}`, { Host: foreign });
    assert.equal(answer.status, 403, foreign);
    assert.match(answer.body, /Host/);
  }
  const first = await rawGet(viewer.port, `/?${token}`, host);
  assert.equal(first.status, 200);
  const cookie = first.headers['set-cookie'][0].split(';')[0];
  assert.equal((await rawGet(viewer.port, '/api/clip', { ...host, Cookie: cookie })).status, 200);
  assert.equal((await rawGet(viewer.port, '/api/clip', { ...host, Cookie: cookie.replace(/.$/, 'x') })).status, 403);
  const bad = ['frame=-1', 'frame=50', 'frame=x', 'frame=1e3', 'frame=0&y=240', 'frame=0&width=0', 'frame=0&span=99',
    'frame=0&vectorscope=2', 'frame=0&nonsense=1', 'frame=99999999999999999999', 'frame=0&x=%00', 'frame=0&x=%ff', 'frame=0&picture=2',
    'frame=0&light-scale=bright', 'frame=0&guide-levels-given=2'];
  for (const query of bad) {
    const answer = await rawGet(viewer.port, `/api/frame?${query}`, { ...host, Cookie: cookie });
    assert.equal(answer.status, 400, query);
    assert.ok(JSON.parse(answer.body).error, query);
  }
  assert.equal((await rawGet(viewer.port, '/api/figures?format=xml', { ...host, Cookie: cookie })).status, 400);
  for (const at of ['', 'at=', 'at=soon', 'at=-1', 'at=00:00:99:00', 'at=1e9']) {
    assert.equal((await rawGet(viewer.port, `/api/locate?${at}`, { ...host, Cookie: cookie })).status, 400, at);
  }
  assert.equal((await rawGet(viewer.port, '/no/such/page', { ...host, Cookie: cookie })).status, 404);
  // Still answering.
  assert.equal((await rawGet(viewer.port, '/api/frame?frame=3', { ...host, Cookie: cookie })).status, 200);
});

test('two tabs each show their own frame and band', async () => {
  const context = await browser.newContext({ viewport: { width: 1200, height: 800 } });
  const [a, b] = [await context.newPage(), await context.newPage()];
  await a.goto(viewer.url.replace('/?', '/?frame=5&y=20&'));
  await b.goto(viewer.url.replace('/?', '/?frame=40&y=200&width=4&vectorscope=1&'));
  for (const [tab, frame, first] of [[a, 5, 20], [b, 40, 200]]) {
    await tab.waitForFunction((f) => window.vistrace.frame === f && window.vistrace.graphDone, frame, { timeout: 30000 });
    assert.equal(await tab.evaluate(() => window.vistrace.figures.first_line), first);
  }
  assert.equal(await b.evaluate(() => window.vistrace.figures.layout), 'vectorscope');
  await b.screenshot({ path: path.join(OUT, 'screenshots', 'second-tab.png') });
  await context.close();
});
