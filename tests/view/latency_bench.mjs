// The viewer's latencies in headless Chromium, from the input event to the
// new monitor painted: dragging the band, stepping, jumping, playback, and
// the graphs of the whole clip beside vistrace-render --stats for the same
// band. A benchmark: it prints figures and asserts nothing.
//   VISTRACE_VIEW=... VISTRACE_RENDER=... node latency_bench.mjs CLIP
import { execFileSync } from 'node:child_process';
import { loadavg } from 'node:os';
import { startViewer, launchBrowser, openPage, settle, RENDER } from './viewer_harness.mjs';

const clip = process.argv[2];
const percentile = (values, p) => {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.floor((p / 100) * sorted.length))];
};
const summary = (values) => `median ${percentile(values, 50).toFixed(1)} ms, p95 ${percentile(values, 95).toFixed(1)} ms, ` +
  `max ${Math.max(...values).toFixed(1)} ms (${values.length} paints)`;
const results = [];
const report = (what, text, met) => {
  results.push({ what, text, met });
  console.log(`${met === undefined ? '  ' : met ? 'met ' : 'MISS'} ${what}: ${text}`);
};

// Where the time of the paints went, as medians: waiting to be asked for (an answer before in
// flight), the answer (the server's drawing and pixel runs, from its Server-Timing, and the way
// there and back), the page's painting; and the machine's load meanwhile.
function profile(events) {
  const median = (values) => {
    const known = values.filter((value) => !Number.isNaN(value));
    return known.length ? percentile(known, 50).toFixed(1) : '–';
  };
  const server = (event, name) => Number((event.server || '').match(new RegExp(`${name};dur=([0-9.]+)`))?.[1] ?? NaN);
  console.log(`       waiting ${median(events.map((e) => e.sent - e.started))} ms, answer ${median(events.map((e) => e.fetched - e.sent))} ms ` +
    `(server: frame ${median(events.map((e) => server(e, 'frame')))} ms, runs ${median(events.map((e) => server(e, 'runs')))} ms), ` +
    `painting ${median(events.map((e) => e.painted - e.fetched))} ms; load ${loadavg().map((l) => l.toFixed(1)).join(' ')}`);
}

async function latencies(page, action) {
  const before = await page.evaluate(() => window.vistrace.events.length);
  await action();
  await settle(page);
  const events = await page.evaluate((n) => window.vistrace.events.slice(n), before);
  const values = events.map((event) => event.painted - event.started);
  values.profile = () => profile(events);
  return values;
}

async function dragBand(page, steps) {
  const band = await page.locator('#band').boundingBox();
  const x = band.x + band.width / 2, y = band.y + band.height / 2;
  await page.mouse.move(x, y);
  await page.mouse.down();
  for (let i = 1; i <= steps; ++i) {
    // Down and back up again, a row or two per move, as a hand drags; about 60 moves a second.
    const offset = 40 * Math.sin((i / steps) * Math.PI * 2);
    await page.mouse.move(x, y + offset);
    await page.waitForTimeout(16);
  }
  await page.mouse.up();
}

const viewer = await startViewer(clip, ['--cache-mb', '1024']);
const browser = await launchBrowser();
try {
  const page = await openPage(browser, viewer.url.replace('/?', '/?frame=5000&y=400&width=100&'));
  const frames = await page.evaluate(() => window.vistrace && document.getElementById('scrub').max);
  console.log(`clip ${clip}: ${Number(frames) + 1} frames`);

  let values = await latencies(page, () => dragBand(page, 120));
  report('dragging a band of 100 lines', summary(values), percentile(values, 95) < 50);
  values.profile();

  await page.goto(viewer.url.replace('/?', '/?frame=5000&y=30&width=1000&'));
  await page.waitForFunction(() => window.vistrace.paints > 0);
  await settle(page);
  values = await latencies(page, () => dragBand(page, 120));
  report('dragging a band of 1000 lines (of 1080)', summary(values), percentile(values, 95) < 100);
  values.profile();

  values = await latencies(page, async () => {
    await page.evaluate(() => document.activeElement && document.activeElement.blur());
    for (let i = 0; i < 50; ++i) {
      const paints = await page.evaluate(() => window.vistrace.paints);
      await page.keyboard.press('ArrowRight');
      await page.waitForFunction((p) => window.vistrace.paints > p, paints);
      await page.waitForTimeout(60);  // a user's pace: the frames ahead are read meanwhile
    }
  });
  report('stepping one frame forward', summary(values), percentile(values, 95) < 50);
  values.profile();

  const targets = [];
  values = await latencies(page, async () => {
    let seed = 12345;
    for (let i = 0; i < 12; ++i) {
      seed = (seed * 1103515245 + 12345) % 2147483648;
      const target = seed % Number(frames);
      targets.push(target);
      const paints = await page.evaluate(() => window.vistrace.paints);
      await page.fill('#goto-text', String(target));
      await page.press('#goto-text', 'Enter');
      await page.waitForFunction(([p, f]) => window.vistrace.paints > p && window.vistrace.frame === f, [paints, target],
        { timeout: 300000 });
    }
  });
  report('jumping to an arbitrary frame', summary(values), percentile(values, 95) < 250);
  values.profile();
  // The peer: ffmpeg's own seek to the same frames (its -ss decodes from the key frame before and drops
  // what comes before the time), its choice of threads, a run each, net of a run just before it that
  // opens the file and decodes frame 0 alone (which no jump of the viewer pays).
  const [numerator, denominator] = execFileSync('ffprobe', ['-v', 'error', '-select_streams', 'v:0', '-show_entries',
    'stream=r_frame_rate', '-of', 'csv=p=0', clip]).toString().trim().split('/').map(Number);
  const ffmpegTo = (target) => {
    const began = process.hrtime.bigint();
    execFileSync('ffmpeg', ['-v', 'error', '-nostdin', '-ss', String(Math.max(0, (target - 0.25) * denominator / numerator)),
      '-i', clip, '-frames:v', '1', '-f', 'null', '-']);
    return Number(process.hrtime.bigint() - began) / 1e6;
  };
  const openings = [];
  const peer = targets.map((target) => {
    openings.push(ffmpegTo(0));
    return ffmpegTo(target) - openings[openings.length - 1];
  });
  report('  ffmpeg -ss to the same frames, net of opening',
    `${summary(peer).replace(/paints/, 'runs')}, opening and frame 0 alone median ${percentile(openings, 50).toFixed(1)} ms; the viewer / ffmpeg: ` +
    `median ${(percentile(values, 50) / percentile(peer, 50)).toFixed(2)}, p95 ${(percentile(values, 95) / percentile(peer, 95)).toFixed(2)}; ` +
    `load ${loadavg().map((l) => l.toFixed(1)).join(' ')}`);

  await page.evaluate(() => document.activeElement && document.activeElement.blur());
  await page.click('[data-layout="yc-rows"]');
  await settle(page);
  // What the user sees, from the first frame played to the last: frames painted a second, and the frames the
  // clock passed over while answers came late (dropped). At 4× speed, how fast playback can go.
  // A viewer without a choice of speed (VIEW=an older build) plays at the clip's rate.
  const speeds = await page.locator('#speed').count() > 0;
  const play = async (speed, seconds) => {
    if (speeds) await page.selectOption('#speed', String(speed));
    await page.evaluate(() => document.activeElement && document.activeElement.blur());
    const before = await page.evaluate(() => window.vistrace.events.length);
    await page.keyboard.press('Space');
    await page.waitForTimeout(seconds * 1000);
    await page.keyboard.press('Space');
    await settle(page);
    const played = await page.evaluate((n) => window.vistrace.events.slice(n), before);
    const span = (played[played.length - 1].painted - played[0].painted) / 1000;
    const frames = played[played.length - 1].frame - played[0].frame + 1;
    return { rate: (played.length - 1) / span, span, dropped: frames - played.length, frames, events: played };
  };
  const normal = await play(1, 10);
  report('playback of the default layout',
    `${normal.rate.toFixed(1)} frames per second painted, ${normal.dropped} of ${normal.frames} frames dropped`,
    // A paint lands on an animation frame: the span of the paints is known to one (1/60 s).
    normal.dropped === 0 && (normal.events.length - 1) / (normal.span - 1 / 60) >= 25);
  profile(normal.events);
  if (speeds) {
    const fast = await play(4, 5);
    report('  playback at 4× (how fast it can go)',
      `${fast.rate.toFixed(1)} frames per second painted, ${fast.dropped} of ${fast.frames} frames dropped`);
    profile(fast.events);
    await page.selectOption('#speed', '1');
  }

  // The graphs alone: a fresh page, nothing else asked meanwhile (GRAPHS=0 leaves them out).
  if (process.env.GRAPHS !== '0') {
    await page.close();
    const loadStarted = Date.now();
    const graphPage = await openPage(browser, viewer.url.replace('/?', '/?frame=0&y=400&width=100&'));
    await graphPage.waitForFunction(() => window.vistrace.graphDone, null, { timeout: 1800000, polling: 200 });
    const graphSeconds = (Date.now() - loadStarted) / 1000;
    const band = ['--y', '400', '--width', '100'];
    const renderStart = Date.now();
    execFileSync(RENDER, [clip, ...band, '-q', '--stats', '/dev/null', '-o', '/dev/null']);
    const renderSeconds = (Date.now() - renderStart) / 1000;
    report('graphs of the whole clip (band of 100 rows)',
      `${graphSeconds.toFixed(1)} s in the page; vistrace-render --stats ${renderSeconds.toFixed(1)} s`,
      graphSeconds <= renderSeconds);
  }
} finally {
  await browser.close();
  await viewer.stop();
}
