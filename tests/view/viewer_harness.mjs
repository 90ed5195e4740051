// What the browser tests and the benchmark share: starting and stopping
// vistrace-view, Debian's Chromium through playwright-core, and the
// renderer's own output to compare the page with.
import { spawn, execFileSync } from 'node:child_process';
import { readFileSync, writeFileSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import http from 'node:http';
import { chromium } from 'playwright-core';

export const VIEW = process.env.VISTRACE_VIEW;
export const RENDER = process.env.VISTRACE_RENDER;
export const OUT = process.env.VISTRACE_VIEW_OUT;

// Starts the viewer on 127.0.0.1 and waits for the address it prints; `prefix` runs it through another
// command (setpriv, to run it as another user).
export function startViewer(file, args = [], prefix = []) {
  return new Promise((resolve, reject) => {
    const command = [...prefix, VIEW, file, ...args];
    const child = spawn(command[0], command.slice(1), { stdio: ['ignore', 'pipe', 'pipe'] });
    let stdout = '', stderr = '';
    const timer = setTimeout(() => { child.kill('SIGKILL'); reject(new Error('vistrace-view printed no address: ' + stderr)); }, 20000);
    child.stderr.on('data', (data) => { stderr += data; });
    child.stdout.on('data', (data) => {
      stdout += data;
      const match = stdout.match(/open (http:\/\/127\.0\.0\.1:(\d+)\/\?token=([0-9a-f]+))/);
      if (!match) return;
      clearTimeout(timer);
      const exited = new Promise((done) => child.on('exit', (code, signal) => done({ code, signal, stderr })));
      resolve({
        url: match[1], port: Number(match[2]), token: match[3], origin: `http://127.0.0.1:${match[2]}`,
        stderr: () => stderr,
        // Ctrl-C, as a user stops it; resolves with how it ended.
        async stop() {
          child.kill('SIGINT');
          const timeout = new Promise((done) => setTimeout(() => { child.kill('SIGKILL'); done({ code: null, signal: 'timeout', stderr }); }, 10000));
          return Promise.race([exited, timeout]);
        },
      });
    });
    child.on('exit', (code) => { clearTimeout(timer); reject(new Error(`vistrace-view ended (${code}): ${stderr}`)); });
  });
}

export async function launchBrowser() {
  return chromium.launch({
    executablePath: process.env.CHROMIUM || 'chromium',
    headless: true,
    args: ['--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
      '--disable-component-update', '--disable-sync'],
  });
}

// A page of the viewer, with its console errors collected, once `ready` (by default: a frame painted).
export async function openPage(browser, url, viewport = { width: 1600, height: 1000 },
  ready = () => window.vistrace && window.vistrace.paints > 0) {
  const page = await browser.newPage({ viewport });
  page.problems = [];
  page.on('pageerror', (error) => page.problems.push(error.message));
  await page.goto(url);
  await page.waitForFunction(ready, null, { timeout: 20000 });
  return page;
}

// What the renderer says of `file` when it cannot render it: its message without "vistrace-render: ".
export function renderFailure(file) {
  try {
    execFileSync(RENDER, [file, '-q', '-o', '/dev/null'], { stdio: ['ignore', 'ignore', 'pipe'], encoding: 'utf8' });
  } catch (error) {
    return error.stderr.trim().split('\n').pop().replace(/^vistrace-render: /, '');
  }
  throw new Error(`vistrace-render renders ${file}`);
}

// Waits until the page has painted `frame` after `paints` paints.
export async function waitForPaint(page, paints, frame) {
  await page.waitForFunction(([p, f]) => window.vistrace.paints > p && (f === undefined || window.vistrace.frame === f),
    [paints, frame], { timeout: 20000 });
}

// Waits for the page to settle: nothing in flight, nothing wanted.
export async function settle(page) {
  let last = -1;
  for (let i = 0; i < 100; ++i) {
    await page.waitForTimeout(150);
    const paints = await page.evaluate(() => window.vistrace.paints);
    if (paints === last) return;
    last = paints;
  }
}

// The renderer's PNG for these arguments (those of the page's exported command line).
export function renderPng(args) {
  const dir = mkdtempSync(path.join(tmpdir(), 'vistrace-view-test-'));
  try {
    const output = path.join(dir, 'monitor.png');
    execFileSync(RENDER, [...args, '-q', '-o', output], { stdio: ['ignore', 'ignore', 'pipe'] });
    return readFileSync(output);
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}

// The renderer's PNG for a job (the page's exported RenderJob), written where the job's output is put.
export function renderJobPng(job) {
  const dir = mkdtempSync(path.join(tmpdir(), 'vistrace-view-test-'));
  try {
    const output = path.join(dir, 'monitor.png');
    const file = path.join(dir, 'job.json');
    writeFileSync(file, JSON.stringify({ ...job, output: { ...job.output, path: output }, quiet: true }));
    execFileSync(RENDER, ['--job', file], { stdio: ['ignore', 'ignore', 'pipe'] });
    return readFileSync(output);
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}

// The renderer's --stats of a whole clip as written, in `format` (jsonl or csv).
export function renderStatsText(args, format) {
  try {
    return execFileSync(RENDER, [...args, '-q', '--stats', '-', '--stats-format', format, '-o', '/dev/null'],
      { encoding: 'utf8', stdio: ['ignore', 'pipe', 'pipe'] });
  } catch (error) {
    // Damaged input: what decoded was measured.
    if (error.status === 3) return error.stdout;
    throw error;
  }
}

// The renderer's --stats record (one JSON object) for one frame.
export function renderStats(args) {
  const text = execFileSync(RENDER, [...args, '-q', '--stats', '-', '-o', '/dev/null'], { encoding: 'utf8' });
  return JSON.parse(text.trim().split('\n')[0]);
}

// Splits the page's exported command line into the renderer's arguments (FILE, --frames N, settings), without -o.
export function commandArguments(command) {
  const words = [];
  const pattern = /'((?:[^']|'\\'')*)'|(\S+)/g;
  let match;
  while ((match = pattern.exec(command)) !== null) words.push(match[1] !== undefined ? match[1].replace(/'\\''/g, "'") : match[2]);
  if (words[0] !== 'vistrace-render') throw new Error('not a vistrace-render command: ' + command);
  const o = words.indexOf('-o');
  return words.slice(1, o < 0 ? undefined : o);
}

// The pixels of the page's monitor canvas that differ from the PNG's, decoded by the browser.
export async function monitorDifference(page, png) {
  return page.evaluate(async (base64) => {
    const image = new Image();
    image.src = 'data:image/png;base64,' + base64;
    await image.decode();
    const monitor = document.getElementById('monitor');
    if (image.width !== monitor.width || image.height !== monitor.height) {
      return { size: `${monitor.width}x${monitor.height} on the page, ${image.width}x${image.height} from the renderer` };
    }
    const canvas = document.createElement('canvas');
    canvas.width = image.width;
    canvas.height = image.height;
    const context = canvas.getContext('2d');
    context.drawImage(image, 0, 0);
    const expected = context.getImageData(0, 0, canvas.width, canvas.height).data;
    const shown = monitor.getContext('2d').getImageData(0, 0, monitor.width, monitor.height).data;
    let differing = 0;
    for (let i = 0; i < shown.length; i += 4) {
      if (shown[i] !== expected[i] || shown[i + 1] !== expected[i + 1] || shown[i + 2] !== expected[i + 2]) ++differing;
    }
    return { differing };
  }, png.toString('base64'));
}

// The page's exported command line of what it shows now.
export async function exportedCommand(page) {
  return page.evaluate(async () => {
    const query = new URLSearchParams(location.search);
    const response = await fetch('/api/export?' + query.toString());
    return (await response.json()).command;
  });
}

// One raw request, with whatever Host header is given (fetch() will not send a foreign one).
export function rawGet(port, pathAndQuery, headers = {}) {
  return new Promise((resolve, reject) => {
    const request = http.request({ host: '127.0.0.1', port, path: pathAndQuery, headers, timeout: 10000 }, (response) => {
      let body = '';
      response.setEncoding('latin1');
      response.on('data', (chunk) => { body += chunk; });
      response.on('end', () => resolve({ status: response.statusCode, headers: response.headers, body }));
    });
    request.on('timeout', () => request.destroy(new Error('no answer in 10 s')));
    request.on('error', reject);
    request.end();
  });
}
