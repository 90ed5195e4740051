// vistrace-view's page: asks the server for the picture, the monitor and the
// figures of the current frame, and for the graphs of the whole clip.
'use strict';

const $ = (id) => document.getElementById(id);
const { percent } = VistraceCharts;  // clip_charts.js, shared with the QC report

// What the tests and the benchmark read.
const probe = { paints: 0, frame: -1, events: [], graphRows: 0, graphDone: false, errors: 0 };
window.vistrace = probe;

const state = {
  clip: null,
  frame: 0,
  settings: {},    // option name -> number or boolean, every-line included
  figures: null,
  drawnWith: null, // the plug-in's settings as the last monitor was drawn (the guides on the HDR reference white)
  playing: false,
};

// ---------- the address bar holds the frame and the settings ----------

function settingsQuery(settings) {
  const query = new URLSearchParams();
  for (const [name, value] of Object.entries(settings)) {
    query.set(name, typeof value === 'boolean' ? (value ? '1' : '0') : String(value));
  }
  return query;
}

// The settings as a query without those that change the drawing only; the graphs' figures do not depend on them.
function figuresQuery() {
  const query = settingsQuery(state.settings);
  for (const name of ['light-scale', 'guide-levels-given', 'guide-display-given']) query.delete(name);
  return query.toString();
}

function viewQuery() {
  const query = settingsQuery(state.settings);
  query.set('frame', String(state.frame));
  return query.toString();
}

// The address follows within a tenth of a second, not on every move of a drag or frame of playback:
// the browser ignores a page's changes to it beyond 200 in ten seconds.
const ADDRESS_MS = 100;
let addressTimer = null;
let addressWritten = -Infinity;

function updateAddress() {
  if (addressTimer !== null) return;
  addressTimer = setTimeout(writeAddress, Math.max(0, addressWritten + ADDRESS_MS - performance.now()));
}

function writeAddress() {
  addressTimer = null;
  addressWritten = performance.now();
  history.replaceState(null, '', '/?' + viewQuery());
  $('export-png').href = '/api/monitor.png?' + viewQuery();
  $('export-csv').href = '/api/figures?' + figuresQuery() + '&format=csv';
  $('export-jsonl').href = '/api/figures?' + figuresQuery() + '&format=jsonl';
}

// ---------- errors: shown on the page, the last picture stays ----------

function showError(message) {
  probe.errors += 1;
  probe.lastError = message;
  $('error').textContent = message;
  $('error').hidden = false;
  for (const canvas of [$('picture'), $('monitor')]) {
    if (canvas.width > 0 && canvas.dataset.painted === '1') continue;
    canvas.width = 640;
    canvas.height = 360;
    const context = canvas.getContext('2d');
    context.fillStyle = '#2b2b2b';
    context.fillRect(0, 0, canvas.width, canvas.height);
    context.fillStyle = '#ff8080';
    context.font = '16px system-ui, sans-serif';
    wrapText(context, message, 20, 40, canvas.width - 40, 22);
  }
  fitPicture();
}

function wrapText(context, text, x, y, width, lineHeight) {
  let line = '';
  for (const word of text.split(' ')) {
    const attempt = line ? line + ' ' + word : word;
    if (context.measureText(attempt).width > width && line) {
      context.fillText(line, x, y);
      line = word;
      y += lineHeight;
    } else {
      line = attempt;
    }
  }
  context.fillText(line, x, y);
}

function clearError() {
  if ($('error').hidden) return;
  $('error').hidden = true;
  pictureMoved();
}

async function errorText(response) {
  try {
    const body = await response.json();
    return body.error || response.statusText;
  } catch (e) {
    return response.status + ' ' + response.statusText;
  }
}

// ---------- frames: two requests at a time, the newest wish wins ----------
// With two in flight the server draws the next while the answer before is on its way and painted;
// an answer older than one painted already is left out. Stepping forward, the answers for the next
// frames are asked for ahead (at most AHEAD_FRAMES), so a step is painted as soon as it is made.

const MAX_IN_FLIGHT = 2;
const AHEAD_FRAMES = 2;
let inFlight = 0;
let sentSerial = 0;
let paintedSerial = 0;
let wanted = null;   // {picture, started}
let pictureFrame = -1;
let pictureColour = '';
let forward = false;    // the last move was one frame on: the next frames are asked for ahead
const ahead = new Map();  // query -> promise of the answer, for frames asked for ahead
let lastAsked = 0;        // when a frame was last asked for: the graphs are redrawn only QUIET_MS after
const QUIET_MS = 500;

function hostColourKey() {
  const s = state.settings;
  return (!s.vectorscope && !s.rgb && !s.position) ? 'coded' : 'bt601';
}

function frameQuery(frame, picture) {
  const query = settingsQuery(state.settings);
  query.set('frame', String(frame));
  query.set('picture', picture ? '1' : '0');
  return query.toString();
}

// The answer to a query: its bytes, or the message of its failure (none where a newer wish of this
// page's superseded it).
async function fetchAnswer(query) {
  try {
    const response = await fetch('/api/frame?' + query);
    if (response.status === 409) return { superseded: true };
    if (!response.ok) return { error: await errorText(response) };
    return { bytes: await response.arrayBuffer(), server: response.headers.get('Server-Timing') };
  } catch (error) {
    return { error: 'the viewer does not answer: ' + error.message };
  }
}

// The page's name for itself: the server gives up on a frame this page asked for once it asks for another.
const VIEW_NAME = Math.random().toString(36).slice(2, 12);

function takeAnswer(query) {
  const held = ahead.get(query);
  ahead.delete(query);
  return held || fetchAnswer(query + '&view=' + VIEW_NAME);
}

// Asks for the frames after `frame` ahead, forgetting those asked for other frames or settings.
function askAhead(frame) {
  const queries = [];
  for (let next = frame + 1; next <= Math.min(frame + AHEAD_FRAMES, frameCount() - 1); ++next) {
    queries.push(frameQuery(next, true));
  }
  for (const query of ahead.keys()) if (!queries.includes(query)) ahead.delete(query);
  for (const query of queries) if (!ahead.has(query)) ahead.set(query, fetchAnswer(query));
}

// Asks for the current frame and settings; `started` is when the user asked.
function requestView(started) {
  lastAsked = performance.now();
  const picture = pictureFrame !== state.frame || pictureColour !== hostColourKey();
  const at = started === undefined ? performance.now() : started;
  if (wanted) {
    wanted.picture = wanted.picture || picture;
    wanted.started = Math.min(wanted.started, at);
  } else {
    wanted = { picture, started: at };
  }
  if (inFlight < MAX_IN_FLIGHT) sendView();
}

async function sendView() {
  const job = wanted;
  wanted = null;
  inFlight += 1;
  const serial = ++sentSerial;
  const frame = state.frame;
  const colour = hostColourKey();
  const sent = performance.now();
  const answer = await takeAnswer(frameQuery(frame, job.picture));
  inFlight -= 1;
  // The newest wish goes out before this answer is painted: the server draws it meanwhile.
  if (wanted) sendView();
  if (serial < paintedSerial || answer.superseded) {
    // A newer answer is on screen already, or on its way.
  } else if (answer.error) {
    paintedSerial = serial;
    showError(answer.error);
  } else {
    paintedSerial = serial;
    const fetched = performance.now();
    try {
      paintView(new DataView(answer.bytes), frame, colour);
      clearError();
    } catch (error) {
      showError(`frame ${frame}: ${error.message}`);
    }
    probe.events.push({ frame, started: job.started, sent, fetched, painted: performance.now(), server: answer.server });
    if (probe.events.length > 2000) probe.events.shift();
  }
  if (forward && inFlight === 0) askAhead(state.frame);
}

// Expands the server's pixel runs (render/view/pixel_runs.h) into RGBA; the bytes of a
// Uint32Array are little-endian on every machine a browser runs on: R, G, B, A.
function expandRuns(bytes, pixels) {
  const end = bytes.length;
  const colours = bytes[0];
  const palette = new Uint32Array(colours);
  let at = 1, out = 0;
  for (let i = 0; i < colours; ++i, at += 3) palette[i] = 0xff000000 | bytes[at + 2] << 16 | bytes[at + 1] << 8 | bytes[at];
  while (at < end) {
    let value = bytes[at++];
    if (value & 128) {
      value &= 127;
      let scale = 128, byte;
      do {
        byte = bytes[at++];
        value += (byte & 127) * scale;
        scale *= 128;
      } while (byte & 128);
    }
    const count = Math.floor(value / 2) + 1;
    const stop = out + count;
    if (stop > pixels.length) throw new Error('the picture has more pixels than its size');
    if (value % 2 === 0) {
      let pixel;
      if (colours) {
        pixel = palette[bytes[at++]];
      } else {
        pixel = 0xff000000 | bytes[at + 2] << 16 | bytes[at + 1] << 8 | bytes[at];
        at += 3;
      }
      // A call to fill() costs more than a short loop.
      if (count < 32) while (out < stop) pixels[out++] = pixel;
      else pixels.fill(pixel, out, stop);
    } else if (colours) {
      while (out < stop) pixels[out++] = palette[bytes[at++]];
    } else {
      for (; out < stop; at += 3) pixels[out++] = 0xff000000 | bytes[at + 2] << 16 | bytes[at + 1] << 8 | bytes[at];
    }
    out = stop;
  }
  if (out !== pixels.length || at !== end) throw new Error('the picture has fewer pixels than its size');
}

const imageData = new Map();  // canvas -> the ImageData its pixels are expanded into, kept for the next paint

function paintRuns(canvas, view, offset, image) {
  const { width, height, bytes } = image;
  if (canvas.width !== width) canvas.width = width;
  if (canvas.height !== height) canvas.height = height;
  let data = imageData.get(canvas);
  if (!data || data.width !== width || data.height !== height) imageData.set(canvas, data = new ImageData(width, height));
  expandRuns(new Uint8Array(view.buffer, view.byteOffset + offset, bytes), new Uint32Array(data.data.buffer));
  canvas.getContext('2d').putImageData(data, 0, 0);
  canvas.dataset.painted = '1';
  return offset + bytes;
}

function paintView(view, frame, colour) {
  const length = view.getUint32(0, true);
  const head = JSON.parse(new TextDecoder().decode(new Uint8Array(view.buffer, 4, length)));
  let offset = 4 + length;
  if (head.picture) {
    offset = paintRuns($('picture'), view, offset, head.picture);
    fitPicture();
    pictureFrame = frame;
    pictureColour = colour;
  }
  paintRuns($('monitor'), view, offset, head.monitor);
  state.figures = head.figures;
  state.drawnWith = head.drawn_with;
  syncGuides();
  // A stream the host does not read as it is goes to the YC waveform coded, to the other layouts in BT.601.
  if (state.clip.colour.host_colour === 'coded') $('handed').textContent = colour === 'coded' ? 'coded' : 'bt601';
  showFigures(head.figures);
  showTime(head.frame, head.time);
  placeBand();
  probe.paints += 1;
  probe.frame = head.frame;
  probe.figures = head.figures;
  probe.time = head.time;
  probe.drawnWith = head.drawn_with;
  document.body.dataset.frame = String(head.frame);
}

// ---------- the timeline ----------

// Frames in the clip; where the file does not say, those the graphs' pass has read so far (at least one more).
function frameCount() {
  if (state.clip.frame_count !== null) return state.clip.frame_count;
  return Math.max(state.frame + 2, probe.graphRows + 1);
}

function seek(frame, started) {
  const last = frameCount() - 1;
  const target = Math.max(0, Math.min(last, Math.round(frame)));
  if (target === state.frame && probe.paints > 0) return;
  forward = target === state.frame + 1;
  if (state.playing) restartPlayback(target);
  state.frame = target;
  $('scrub').value = String(target);
  updateAddress();
  markGraphs();
  requestView(started);
}

// The frame's own time stamp and time code (the file's clock: variable rates, drop-frame, its start time code).
function showTime(frame, time) {
  const total = state.clip.frame_count === null ? '?' : state.clip.frame_count;
  let text = `frame ${frame} of ${total}   ${time.timestamp}   TC ${time.timecode || '–'}`;
  if (time.missing_before > 0) text += `   ${time.missing_before} missing before it`;
  if (time.damaged) text += '   damaged';
  setText($('frame-text'), text);
  $('frame-text').classList.toggle('damaged', time.damaged || time.missing_before > 0);
}

function frameRate() {
  const [numerator, denominator] = state.clip.frame_rate.split(':').map(Number);
  return numerator > 0 && denominator > 0 ? numerator / denominator : 25;
}

// A frame number, a time (12.5s, 00:00:12.500) or a time code, read by the server as --frames reads it.
async function goTo(text, started) {
  // A frame number of the clip needs no answer from the server first.
  const number = /^[0-9]+$/.test(text.trim()) ? Number(text.trim()) : NaN;
  if (number <= frameCount() - 1) {
    clearError();
    return seek(number, started);
  }
  let response;
  try {
    response = await fetch('/api/locate?at=' + encodeURIComponent(text.trim()));
  } catch (error) {
    return showError('the viewer does not answer: ' + error.message);
  }
  if (!response.ok) return showError(await errorText(response));
  clearError();
  seek((await response.json()).frame, started);
}

// Playback follows the clock from where it started. A few answers are asked for at once, each
// for the frame that will be due when it comes (by how long answers take), so the server works
// on the next while this one is painted; a frame is painted when it is due, and frames the clock
// passed while answers came late are left out, never queued.
const PLAY_DEPTH = 4;
const playback = { start: null, requested: -1, pending: [], latency: 60, run: 0, speed: 1 };

function setPlaying(playing) {
  state.playing = playing;
  $('play').textContent = playing ? '⏸' : '▶';
  $('play').setAttribute('aria-pressed', playing ? 'true' : 'false');
  if (playing) restartPlayback(state.frame);
  else playback.pending = [];
}

// The clock starts again at `frame` (playback started, or the user moved meanwhile).
function restartPlayback(frame) {
  playback.start = { frame, time: performance.now() };
  probe.playStart = playback.start;
  playback.requested = frame;
  playback.pending = [];
  playLoop(++playback.run);
}

// The clip's own time of a frame in seconds: its time stamp where the rate varies, else by the rate.
function frameSeconds(frame) {
  const times = state.clip.frame_times;
  if (!times || times.length === 0) return frame / frameRate();
  if (frame < times.length) return times[frame];
  return times[times.length - 1] + (frame - times.length + 1) / frameRate();
}

// The last frame shown at or before `seconds` of the clip.
function frameAtSeconds(seconds) {
  const times = state.clip.frame_times;
  if (!times || times.length === 0) return Math.floor(seconds * frameRate() + 1e-6);
  let low = 0, high = times.length - 1;
  while (low < high) {
    const middle = (low + high + 1) >> 1;
    if (times[middle] <= seconds + 1e-6) low = middle; else high = middle - 1;
  }
  return low;
}

// When a frame is due: its own time from the frame playback started at, at the speed chosen.
function dueTime(frame) {
  return playback.start.time + ((frameSeconds(frame) - frameSeconds(playback.start.frame)) * 1000) / playback.speed;
}

function setSpeed(speed) {
  playback.speed = speed;
  if (state.playing) restartPlayback(state.frame);
}

function askPlayback() {
  while (playback.pending.length < PLAY_DEPTH) {
    const sent = performance.now();
    const due = frameAtSeconds(frameSeconds(playback.start.frame) +
      ((sent + playback.latency - playback.start.time) * playback.speed) / 1000);
    const frame = Math.max(playback.requested + 1, due);
    if (frame > frameCount() - 1) return;
    playback.requested = frame;
    lastAsked = sent;
    const answer = fetchAnswer(frameQuery(frame, true)).then((got) => {
      playback.latency = 0.75 * playback.latency + 0.25 * (performance.now() - sent);
      return got;
    });
    playback.pending.push({ frame, answer, settings: settingsQuery(state.settings).toString(), started: sent });
  }
}

async function playLoop(run) {
  const current = () => state.playing && playback.run === run;
  askPlayback();
  while (current() && playback.pending.length > 0) {
    const next = playback.pending.shift();
    const answer = await next.answer;
    if (!current()) return;
    askPlayback();
    const wait = dueTime(next.frame) - performance.now();
    if (wait > 0) await new Promise((done) => setTimeout(done, wait));
    // Another request (a setting changed) paints meanwhile; an answer for other settings is left out.
    if (!current() || inFlight || next.settings !== settingsQuery(state.settings).toString()) continue;
    if (answer.error) {
      showError(answer.error);
      continue;
    }
    const fetched = performance.now();
    state.frame = next.frame;
    $('scrub').value = String(next.frame);
    updateAddress();
    markGraphs();
    try {
      paintView(new DataView(answer.bytes), next.frame, hostColourKey());
      clearError();
    } catch (error) {
      showError(`frame ${next.frame}: ${error.message}`);
    }
    probe.events.push({ frame: next.frame, started: next.started, sent: next.started, fetched, painted: performance.now(),
      server: answer.server });
    if (probe.events.length > 2000) probe.events.shift();
  }
  if (current() && playback.requested >= frameCount() - 1) setPlaying(false);
}

// ---------- the band on the picture ----------

function vertical() { return !!state.settings.vertical; }

function bandLines() {
  const f = state.figures;
  if (f && f.orientation === (vertical() ? 'columns' : 'rows')) return { first: f.first_line, count: f.line_count };
  if (state.settings['every-line']) return { first: 0, count: vertical() ? state.clip.width : state.clip.height };
  return { first: vertical() ? state.settings.x : state.settings.y, count: state.settings.width };
}

// The picture's pixels are shown at the stream's sample aspect ratio (anamorphic pictures as wide as they are
// meant to be), as large as the pane holds.
function sampleAspect() {
  const [numerator, denominator] = (state.clip.aspect || '1:1').split(':').map(Number);
  return numerator > 0 && denominator > 0 ? numerator / denominator : 1;
}

function fitPicture() {
  const canvas = $('picture');
  if (!canvas.width || !canvas.height) return;
  const stage = $('picture-stage').getBoundingClientRect();
  const wide = canvas.width * (canvas.dataset.painted === '1' ? sampleAspect() : 1);  // else a message
  const scale = Math.min(stage.width / wide, stage.height / canvas.height);
  const width = wide * scale + 'px', height = canvas.height * scale + 'px';
  if (canvas.style.width === width && canvas.style.height === height) return;
  canvas.style.width = width;
  canvas.style.height = height;
  pictureMoved();
}

// Where the picture's pixels are on screen, measured again only once the layout moved them: read on
// every move of a drag, it would make the browser lay out the page anew each time.
let pictureGeometry = null;

function pictureMoved() {
  pictureGeometry = null;
}

// The picture's box, the stage's, and screen pixels per picture column (sx) and row (sy).
function pictureScale() {
  if (!pictureGeometry) {
    const canvas = $('picture');
    const box = canvas.getBoundingClientRect();
    pictureGeometry = { box, stage: $('picture-stage').getBoundingClientRect(),
      sx: box.width / (canvas.width || 1), sy: box.height / (canvas.height || 1) };
  }
  return pictureGeometry;
}

function placeBand() {
  const band = $('band');
  const canvas = $('picture');
  if (!canvas.width || canvas.dataset.painted !== '1') { band.hidden = true; return; }
  band.hidden = false;
  const { box, stage, sx, sy } = pictureScale();
  const { first, count } = bandLines();
  const left = box.left - stage.left, top = box.top - stage.top;
  if (vertical()) {
    Object.assign(band.style, { left: left + first * sx + 'px', top: top + 'px', width: count * sx + 'px', height: box.height + 'px' });
  } else {
    Object.assign(band.style, { left: left + 'px', top: top + first * sy + 'px', width: box.width + 'px', height: count * sy + 'px' });
  }
  band.className = vertical() ? 'columns' : 'rows';
  const what = vertical() ? 'columns' : 'rows';
  setText($('band-text'), count === 1 ? `${what.slice(0, -1)} ${first}` : `${what} ${first}–${first + count - 1} (${count})`);
  $('orientation-rows').checked = !vertical();
  $('orientation-columns').checked = vertical();
  $('every-line').checked = !!state.settings['every-line'];
}

// What the page shows of the settings (controls, band, address) follows them once an animation
// frame, however many moves of a drag came in it; the frame is asked for before.
let showPending = false;

function showSettingsSoon() {
  updateAddress();
  if (showPending) return;
  showPending = true;
  requestAnimationFrame(() => {
    showPending = false;
    syncControls();
    placeBand();
  });
}

// A text changed only where it differs: each change lays out the page again.
function setText(element, text) {
  if (element.textContent !== text) element.textContent = text;
}

// The line of the picture under a pointer, in the band's direction.
function lineAt(event) {
  const { box, sx, sy } = pictureScale();
  return vertical() ? (event.clientX - box.left) / sx : (event.clientY - box.top) / sy;
}

function setBand(first, count, started) {
  const extent = vertical() ? state.clip.width : state.clip.height;
  count = Math.max(1, Math.min(extent, Math.round(count)));
  first = Math.max(0, Math.min(extent - count, Math.round(first)));
  const position = vertical() ? 'x' : 'y';
  if (state.settings[position] === first && state.settings.width === count && !state.settings['every-line']) return;
  state.settings[position] = first;
  state.settings.width = count;
  state.settings['every-line'] = false;
  state.figures = null;
  forward = false;
  requestView(started);
  restartGraphsSoon();
  showSettingsSoon();
}

let drag = null;

function startDrag(event) {
  if (event.button !== 0 || !state.clip) return;
  const { first, count } = bandLines();
  const line = lineAt(event);
  const scale = vertical() ? pictureScale().sx : pictureScale().sy;  // screen pixels per line
  const edge = 5 / scale;  // five screen pixels, in picture lines
  const end = first + count;
  const inside = line >= first && line <= end;
  // A band too thin to hold two grips moves from its inside; its edges are grabbed from just outside.
  const grips = count * scale >= 15;
  let mode = 'move';
  if (inside && grips && line - first <= edge) mode = 'start';
  else if (inside && grips && end - line <= edge) mode = 'end';
  else if (!inside && first - line > 0 && first - line <= edge) mode = 'start';
  else if (!inside && line - end > 0 && line - end <= edge) mode = 'end';
  else if (!inside) setBand(line - count / 2, count, event.timeStamp);  // a press beside the band centres it there
  const now = bandLines();
  drag = { mode, grab: line, first: now.first, count: now.count };
  $('band').classList.toggle('moving', mode === 'move');
  event.target.setPointerCapture(event.pointerId);
  event.preventDefault();
}

function moveDrag(event) {
  if (!drag) return;
  const line = lineAt(event);
  const delta = line - drag.grab;
  if (drag.mode === 'move') setBand(drag.first + delta, drag.count, event.timeStamp);
  else if (drag.mode === 'start') {
    const end = drag.first + drag.count;
    const first = Math.min(end - 1, drag.first + delta);
    setBand(first, end - first, event.timeStamp);
  } else {
    setBand(drag.first, Math.max(1, drag.count + delta), event.timeStamp);
  }
}

function endDrag() {
  if (!drag) return;
  drag = null;
  $('band').classList.remove('moving');
}

// ---------- the settings, built from the server's table ----------

const controls = {};

// Placing a guide, or showing or hiding them, takes them off the HDR reference white where the light scale put them.
const GIVEN_BY = { guide1: 'guide-levels-given', guide2: 'guide-levels-given', guides: 'guide-display-given' };

function setSetting(name, value) {
  const given = GIVEN_BY[name];
  if (given && !state.settings[given]) {
    state.settings[given] = true;
    if (given === 'guide-levels-given' && state.drawnWith) {
      state.settings.guide1 = state.drawnWith.guide1;
      state.settings.guide2 = state.drawnWith.guide2;
    }
  }
  if (state.settings[name] === value) return;
  state.settings[name] = value;
  state.figures = null;
  forward = false;
  if (name === 'vertical' || name === 'every-line') placeBand();
  syncControls();
  updateAddress();
  requestView();
  restartGraphsSoon();
}

// The controls come from the settings' JSON Schema: each property's title is the host's label, x-reading its
// English reading, description what it does; positions and counts of lines are in the frame's pixels.
function buildSettings(schema) {
  const root = $('settings');
  root.textContent = '';
  for (const [option, property] of Object.entries(schema.properties)) {
    const row = document.createElement(property.type === 'boolean' ? 'label' : 'div');
    row.className = 'setting';
    const input = property.type === 'boolean' ? '<input type="checkbox">' : '<input type="range"><input type="number">';
    row.innerHTML = `<span class="label"></span><span class="control">${input}</span><span class="meaning"></span>`;
    const reading = property['x-reading'];
    row.querySelector('.label').textContent = property.title + (reading && reading !== property.title ? ` — ${reading}` : '');
    row.querySelector('.meaning').textContent = `--${option}: ${property.description}`;
    if (property.type === 'boolean') {
      const box = row.querySelector('input');
      box.setAttribute('aria-label', option);
      box.addEventListener('change', () => setSetting(option, box.checked));
      controls[option] = { kind: 'check', box };
    } else {
      const [slider, number] = row.querySelectorAll('input');
      for (const field of [slider, number]) {
        field.dataset.option = option;
        field.addEventListener('input', () => {
          const value = Number(field.value);
          if (!Number.isInteger(value) || value < Number(field.min) || value > Number(field.max)) return;
          setSetting(option, value);
        });
      }
      number.setAttribute('aria-label', option);
      controls[option] = { kind: 'track', slider, number, property };
    }
    if (option === 'guide2') {
      const note = document.createElement('span');
      note.className = 'meaning note';
      note.id = 'guides-note';
      note.hidden = true;
      note.textContent = 'both on the 203-nit HDR reference white, where the light scale puts them until you place them';
      row.appendChild(note);
    }
    root.appendChild(row);
  }
  buildLightScale();
}

// The renderer's --light-scale, beside the layouts: marks of light next to the YC waveform of PQ and HLG handed
// over coded; with it the guides sit on the HDR reference white until placed.
function buildLightScale() {
  const label = document.createElement('label');
  label.id = 'light-scale';
  label.innerHTML = 'light scale <select aria-label="light-scale"><option value="auto">auto</option>' +
    '<option value="off">off</option><option value="nits">nits</option><option value="percent">percent</option></select>';
  const select = label.querySelector('select');
  const applies = state.clip.light_scale;
  select.disabled = !applies;
  label.title = '--light-scale: ' + (applies
    ? 'beside the YC waveform: auto (nits), off, nits, or percent of the signal; with it both guides sit on the ' +
      '203-nit reference white until you place them'
    : 'for PQ and HLG pictures only; this one has none');
  select.addEventListener('change', () => setSetting('light-scale', select.value));
  controls['light-scale'] = { kind: 'choice', select };
  $('layouts').after(label);
}

// A trackbar's range for this frame, the band's extent following the orientation.
function trackRange(property) {
  const { width, height } = state.clip;
  switch (property['x-frame-measure']) {
    case 'column': return [0, width - 1];
    case 'row': return [0, height - 1];
    case 'line-count': return [1, vertical() ? width : height];
    default: return [property.minimum, property.maximum];
  }
}

// What a control shows: the setting, or for guides the user has not placed, where the monitor drew them.
function shownValue(name) {
  const given = GIVEN_BY[name];
  if (given && !state.settings[given] && state.drawnWith && name in state.drawnWith) return state.drawnWith[name];
  return state.settings[name];
}

// A field's property written only where it differs: each write costs the page a layout.
function setField(field, property, value) {
  if (field[property] !== value) field[property] = value;
}

function showControl(name, control) {
  if (control.kind === 'check') setField(control.box, 'checked', !!shownValue(name));
  else if (control.kind === 'choice') setField(control.select, 'value', String(state.settings[name]));
  else for (const field of [control.slider, control.number]) setField(field, 'value', String(shownValue(name)));
}

// After each monitor: the guides where it drew them.
function syncGuides() {
  for (const name of Object.keys(GIVEN_BY)) if (controls[name]) showControl(name, controls[name]);
  const note = $('guides-note');
  if (note) {
    const placed = state.settings['guide-levels-given'];
    const moved = !placed && state.drawnWith && state.drawnWith.guide1 !== state.settings.guide1;
    note.hidden = !moved;
  }
}

// The band's extent follows the orientation.
function syncControls() {
  for (const [name, control] of Object.entries(controls)) {
    if (control.kind === 'track') {
      const [minimum, maximum] = trackRange(control.property);
      for (const field of [control.slider, control.number]) {
        setField(field, 'min', String(minimum));
        setField(field, 'max', String(maximum));
      }
    }
    showControl(name, control);
  }
  for (const button of $('layouts').children) {
    const layout = LAYOUTS[button.dataset.index];
    const on = Object.entries(layout.checks).every(([name, value]) => !!state.settings[name] === value);
    button.setAttribute('aria-pressed', on ? 'true' : 'false');
  }
}

const LAYOUTS = [
  { name: 'YC waveform', checks: { vectorscope: false, rgb: false, position: false, vertical: false }, title: 'rows' },
  { name: 'YC waveform ⟂', checks: { vectorscope: false, rgb: false, position: false, vertical: true }, title: 'columns' },
  { name: 'RGB waveform', checks: { vectorscope: false, rgb: true, position: false, vertical: false }, title: 'rows' },
  { name: 'RGB waveform ⟂', checks: { vectorscope: false, rgb: true, position: false, vertical: true }, title: 'columns' },
  { name: 'Vectorscope', checks: { vectorscope: true, rgb: false, position: false, vertical: false }, title: 'rows' },
  { name: 'Vectorscope ⟂', checks: { vectorscope: true, rgb: false, position: false, vertical: true }, title: 'columns' },
  { name: 'Position', checks: { vectorscope: false, rgb: false, position: true, vertical: false }, title: 'rows' },
  { name: 'Position ⟂', checks: { vectorscope: false, rgb: false, position: true, vertical: true }, title: 'columns' },
];

function buildLayouts() {
  LAYOUTS.forEach((layout, index) => {
    const button = document.createElement('button');
    button.type = 'button';
    button.textContent = layout.name;
    button.title = `${layout.name.replace(' ⟂', '')}, measuring ${layout.title}`;
    button.dataset.index = String(index);
    button.dataset.layout = ['yc-rows', 'yc-columns', 'rgb-rows', 'rgb-columns', 'vectorscope-rows',
      'vectorscope-columns', 'position-rows', 'position-columns'][index];
    button.addEventListener('click', () => {
      Object.assign(state.settings, layout.checks);
      state.figures = null;
      forward = false;
      syncControls();
      updateAddress();
      placeBand();
      requestView();
      restartGraphsSoon();
    });
    $('layouts').appendChild(button);
  });
}

// ---------- figures of the current frame and the stream's colour ----------

function showFigures(figures) {
  const body = $('figures').tBodies[0];
  const order = ['Y', 'Cb', 'Cr', 'R', 'G', 'B'];
  const names = Object.keys(figures.components).sort((a, b) => order.indexOf(a) - order.indexOf(b));
  while (body.rows.length > names.length) body.deleteRow(-1);
  names.forEach((name, index) => {
    const c = figures.components[name];
    const row = body.rows[index] || body.insertRow();
    [name, c.min, c.max, c.mean.toFixed(2), percent(c.outside_legal_share), c.outside_nominal_count].forEach((text, cell) => {
      setText(row.cells[cell] || row.insertCell(), String(text));
    });
  });
  // PQ and HLG: the band's light, as --stats has it.
  const light = figures.light;
  $('light-figures').hidden = !light;
  if (light) {
    const share = (name, value) => value === null ? '' : `, ${percent(value)} ${name}`;
    $('light-figures').textContent = `light: max ${light.max_nits.toFixed(1)} nits, mean ${light.mean_nits.toFixed(1)} nits` +
      share(`above ${light.above_nits} nits`, light.above_share) + share('outside BT.709', light.outside_bt709_share) +
      share('outside P3', light.outside_p3_share);
  }
  $('figures-band').textContent =
    `(${figures.layout}, ${figures.orientation} ${figures.first_line}–${figures.first_line + figures.line_count - 1}, ` +
    `${figures.samples} samples each, ${figures.levels} levels)`;
}

function showColour(clip) {
  const facts = clip.colour;
  const entries = [
    ['size', `${clip.width}×${clip.height}${clip.interlace === 'p' ? '' : ' interlaced (' + clip.interlace + ')'}`],
    ['pixel aspect', clip.aspect === '1:1' ? 'square' : clip.aspect.replace(':', '/') + ' (the picture is shown so)'],
    ['frames', clip.frame_count === null ? 'unknown' : String(clip.frame_count)],
    ['frame rate', clip.frame_rate.replace(':', '/')],
    ['matrix', `${facts.matrix} (${facts.matrix_source})`],
    ['range', `${facts.range} (${facts.range_source})`],
    ['transfer', `${facts.transfer} (${facts.transfer_source})`],
    ['primaries', `${facts.primaries} (${facts.primaries_source})`],
    ['chroma siting', facts.siting],
    ['plug-in is handed', facts.host_colour],
  ];
  if (facts.light) entries.push(['light', facts.light]);
  if (facts.notice) entries.push(['notice', facts.notice]);
  const list = $('colour');
  list.textContent = '';
  for (const [term, value] of entries) {
    const dt = document.createElement('dt');
    dt.textContent = term;
    const dd = document.createElement('dd');
    dd.textContent = value;
    if (term === 'plug-in is handed') dd.id = 'handed';
    list.append(dt, dd);
  }
  $('clip-name').textContent = clip.name;
  $('clip-facts').textContent = facts.summary;
}

// ---------- graphs across the clip ----------

const graphs = { levels: null, legal: null, data: null, names: [], source: null, query: null, dirty: false, zoom: null };

function seriesFor(names) {
  const { levels, legal } = VistraceCharts.seriesFor(names);
  return { levels: [{ label: 'frame' }, ...levels], legal: [{ label: 'frame' }, ...legal] };
}

// A vertical line at the current frame: an element over the plot, so that moving it redraws no graph.
function placeMark(u) {
  let mark = u.over.querySelector('.frame-mark');
  if (!mark) {
    mark = document.createElement('div');
    mark.className = 'frame-mark';
    Object.assign(mark.style, { position: 'absolute', top: '0', bottom: '0', width: '0', borderLeft: '1.5px solid #ffd400',
      pointerEvents: 'none' });
    u.over.appendChild(mark);
  }
  const x = u.valToPos(state.frame, 'x');
  mark.hidden = !(x >= 0 && x <= u.over.clientWidth);
  mark.style.left = x + 'px';
}
const markPlugin = { hooks: { draw: [placeMark] } };

function graphSize(element) {
  const box = element.getBoundingClientRect();
  return { width: Math.max(200, box.width), height: Math.max(80, box.height - 30) };
}

const FRAME_STEPS = [1, 2, 5, 10, 25, 50, 100, 250, 500, 1000, 2500, 5000, 10000, 25000, 50000, 100000, 250000, 500000, 1000000];

function makeGraphs(names) {
  for (const chart of [graphs.levels, graphs.legal]) if (chart) chart.destroy();
  const total = state.clip.frame_count || 0;
  const frames = Array.from({ length: total }, (_, i) => i);
  const empty = () => new Array(total).fill(null);
  graphs.data = { levels: [frames, ...Array.from({ length: 9 }, empty)], legal: [frames, ...Array.from({ length: 3 }, empty)] };
  graphs.names = names;
  const series = seriesFor(names);
  const common = {
    cursor: { drag: { x: false, y: false }, sync: { key: 'vistrace' } },
    scales: { x: { time: false } },
    // Frames are whole numbers: ticks on 1, 2, 5, 10, ... frames, never between two.
    axes: [{ stroke: '#9a9a9a', grid: { stroke: '#3d3d3d' }, incrs: FRAME_STEPS }, { stroke: '#9a9a9a', grid: { stroke: '#3d3d3d' }, size: 64 }],
    plugins: [markPlugin],
    legend: { live: true },
  };
  graphs.levels = new uPlot({ ...common, ...graphSize($('graph-levels')), series: series.levels }, graphs.data.levels, $('graph-levels'));
  graphs.legal = new uPlot({
    ...common, ...graphSize($('graph-legal')), series: series.legal,
    scales: { x: { time: false }, y: VistraceCharts.shareScale },
    axes: [common.axes[0], { ...common.axes[1], values: VistraceCharts.shareValues }],
  }, graphs.data.legal, $('graph-legal'));
  for (const chart of [graphs.levels, graphs.legal]) attachGraphInput(chart);
  if (graphs.zoom) zoomTo(graphs.zoom[0], graphs.zoom[1]);
}

// A press or a drag on a graph seeks there; the wheel zooms around the pointer; a double-click shows the whole clip.
function attachGraphInput(chart) {
  const over = chart.over;
  const frameAt = (event) => chart.posToVal(event.clientX - over.getBoundingClientRect().left, 'x');
  let pressed = false;
  over.addEventListener('pointerdown', (event) => {
    pressed = true;
    over.setPointerCapture(event.pointerId);
    seek(frameAt(event), event.timeStamp);
  });
  over.addEventListener('pointermove', (event) => { if (pressed) seek(frameAt(event), event.timeStamp); });
  over.addEventListener('pointerup', () => { pressed = false; });
  over.addEventListener('wheel', (event) => {
    event.preventDefault();
    const scale = chart.scales.x;
    const at = frameAt(event);
    const factor = event.deltaY < 0 ? 0.75 : 1 / 0.75;
    zoomTo(at - (at - scale.min) * factor, at + (scale.max - at) * factor);
  }, { passive: false });
  over.addEventListener('dblclick', () => zoomTo(null, null));
}

function zoomTo(min, max) {
  const total = state.clip.frame_count || (graphs.data ? graphs.data.levels[0].length : 0) || 1;
  if (min === null || max - min >= total - 1) {
    graphs.zoom = null;
    min = 0;
    max = total - 1;
  } else {
    if (max - min < 10) { const mid = (min + max) / 2; min = mid - 5; max = mid + 5; }
    min = Math.max(0, min);
    max = Math.min(total - 1, max);
    graphs.zoom = [min, max];
  }
  for (const chart of [graphs.levels, graphs.legal]) if (chart) chart.setScale('x', { min, max });
  probe.graphRange = [min, max];
}

function markGraphs() {
  for (const chart of [graphs.levels, graphs.legal]) if (chart) placeMark(chart);
}

function flushGraphs() {
  if (!graphs.dirty) return;
  graphs.dirty = false;
  const keep = graphs.zoom;
  graphs.levels.setData(graphs.data.levels, !keep);
  graphs.legal.setData(graphs.data.legal, !keep);
  if (keep) zoomTo(keep[0], keep[1]);
  else probe.graphRange = [0, graphs.data.levels[0].length - 1];
}
// Redrawing the graphs costs the page time the monitor needs: once a second while they grow, and
// not while frames are asked for (dragging, stepping, playing).
setInterval(() => { if (performance.now() - lastAsked > QUIET_MS) flushGraphs(); }, 1000);

let restartTimer = null;
function restartGraphsSoon() {
  probe.graphDone = false;  // the graphs on screen are of the band before
  // A pass of other figures (another band) stops now, not once the band rests: the server stops a
  // pass no page watches. One of the same figures (a setting of the drawing alone) goes on.
  if (graphs.source && graphs.query !== figuresQuery()) {
    graphs.source.close();
    graphs.source = null;
    $('graph-status').textContent = 'starting…';
  }
  clearTimeout(restartTimer);
  restartTimer = setTimeout(startGraphs, 250);
}

function startGraphs() {
  if (graphs.source) graphs.source.close();  // the server cancels a pass no page watches
  probe.graphRows = 0;
  probe.graphDone = false;
  $('graph-progress').value = 0;
  $('graph-status').textContent = 'starting…';
  graphs.query = figuresQuery();
  const source = new EventSource('/api/graphs?' + graphs.query);
  graphs.source = source;
  source.addEventListener('start', (event) => {
    const start = JSON.parse(event.data);
    makeGraphs(start.components);
  });
  source.addEventListener('figures', (event) => {
    if (!graphs.data) return;
    const { rows } = JSON.parse(event.data);
    for (const row of rows) {
      const frame = row[0];
      // Frames past the count the file gave, or after frames the material lacks.
      while (frame >= graphs.data.levels[0].length) {
        const next = graphs.data.levels[0].length;
        graphs.data.levels[0].push(next);  // the frames are one array, shared by both graphs
        for (let s = 1; s < 10; ++s) graphs.data.levels[s].push(null);
        for (let s = 1; s < 4; ++s) graphs.data.legal[s].push(null);
      }
      for (let c = 0; c < 3; ++c) {
        graphs.data.levels[1 + c * 3][frame] = row[1 + c * 4];
        graphs.data.levels[2 + c * 3][frame] = row[2 + c * 4];
        graphs.data.levels[3 + c * 3][frame] = row[3 + c * 4];
        graphs.data.legal[1 + c][frame] = row[4 + c * 4];
      }
    }
    probe.graphRows += rows.length;
    graphs.dirty = true;
  });
  source.addEventListener('progress', (event) => {
    const { done, total } = JSON.parse(event.data);
    $('graph-progress').max = total || done;
    $('graph-progress').value = done;
    $('graph-status').textContent = total ? `${done} of ${total} frames` : `${done} frames`;
    if (state.clip.frame_count === null) $('scrub').max = String(frameCount() - 1);  // the frames found so far
  });
  source.addEventListener('done', (event) => {
    const { frames } = JSON.parse(event.data);
    $('graph-status').textContent = `${frames} frames`;
    if (state.clip.frame_count === null) {
      state.clip.frame_count = frames;
      $('scrub').max = String(frames - 1);
    }
    $('graph-progress').max = 1;
    $('graph-progress').value = 1;
    probe.graphDone = true;
    graphs.dirty = true;
    flushGraphs();
    source.close();
  });
  source.addEventListener('failed', (event) => {
    const { error } = JSON.parse(event.data);
    $('graph-status').textContent = 'stopped: ' + error;
    showError(error);
    graphs.dirty = true;
    flushGraphs();  // the frames read before it
    source.close();
  });
  source.onerror = () => {
    if (source.readyState === EventSource.CLOSED && graphs.source === source && !probe.graphDone) {
      $('graph-status').textContent = 'the viewer closed the graphs';
    }
  };
}

// ---------- export of the command line ----------

async function showCommand() {
  const response = await fetch('/api/export?' + viewQuery());
  if (!response.ok) return showError(await errorText(response));
  const body = await response.json();
  $('command-text').value = body.command;
  $('stats-text').value = body.stats_command;
  $('job-text').value = JSON.stringify(body.job, null, 2);
  $('command-dialog').showModal();
}

// ---------- keys ----------

function onKey(event) {
  const target = event.target;
  // A setting's slider, field or list takes its own keys; the timeline's slider, boxes and buttons do not.
  if (target instanceof HTMLInputElement && target.id !== 'scrub' && target.type !== 'checkbox' && target.type !== 'radio') return;
  if (target instanceof HTMLTextAreaElement || target instanceof HTMLSelectElement) return;
  const step = event.shiftKey ? 10 : 1;
  switch (event.key) {
    case 'ArrowRight': seek(state.frame + step, event.timeStamp); break;
    case 'ArrowLeft': seek(state.frame - step, event.timeStamp); break;
    case 'Home': seek(0, event.timeStamp); break;
    case 'End': seek(frameCount() - 1, event.timeStamp); break;
    case ' ': setPlaying(!state.playing); break;
    default: return;
  }
  event.preventDefault();
}

// ---------- start ----------

function readAddress(clip) {
  const query = new URLSearchParams(location.search);
  const settings = { ...clip.start };
  for (const [name, value] of query) {
    if (!(name in settings)) continue;
    const kind = typeof settings[name];
    settings[name] = kind === 'boolean' ? value === '1' || value === 'true' : kind === 'string' ? value : Number(value);
  }
  const frame = Number(query.get('frame') || 0);
  return { settings, frame: Number.isInteger(frame) && frame >= 0 ? frame : 0 };
}

// A file that cannot be read: its name and why, in the picture and above it; nothing to ask for, so every
// control is disabled.
function showUnreadable(clip) {
  document.body.classList.add('unreadable');
  for (const control of document.querySelectorAll('button, input, select, textarea')) control.disabled = true;
  for (const link of $('exports').querySelectorAll('a')) {
    link.removeAttribute('href');
    link.setAttribute('aria-disabled', 'true');
  }
  $('clip-name').textContent = clip.name;
  $('band').hidden = true;
  $('frame-text').textContent = 'no frames: the file cannot be read';
  $('graph-status').textContent = 'no graphs: the file cannot be read';
  probe.unreadable = clip.error;
  showError(clip.error);
}

async function start() {
  let response;
  try {
    response = await fetch('/api/clip');
  } catch (error) {
    return showError('the viewer does not answer: ' + error.message);
  }
  if (!response.ok) return showError(await errorText(response));
  const clip = await response.json();
  if (clip.error) return showUnreadable(clip);
  state.clip = clip;
  probe.clipTimes = [...Array(frameCount()).keys()].map(frameSeconds);
  const { settings, frame } = readAddress(clip);
  state.settings = settings;
  state.frame = Math.min(frame, frameCount() - 1);
  showColour(clip);
  buildSettings(clip.schema);
  buildLayouts();
  syncControls();
  const scrub = $('scrub');
  scrub.max = String(frameCount() - 1);
  scrub.value = String(state.frame);
  scrub.addEventListener('input', (event) => seek(Number(scrub.value), event.timeStamp));
  $('first').onclick = (e) => seek(0, e.timeStamp);
  $('back10').onclick = (e) => seek(state.frame - 10, e.timeStamp);
  $('back1').onclick = (e) => seek(state.frame - 1, e.timeStamp);
  $('forward1').onclick = (e) => seek(state.frame + 1, e.timeStamp);
  $('forward10').onclick = (e) => seek(state.frame + 10, e.timeStamp);
  $('last').onclick = (e) => seek(frameCount() - 1, e.timeStamp);
  $('play').onclick = () => setPlaying(!state.playing);
  $('speed').onchange = () => setSpeed(Number($('speed').value));
  $('goto').addEventListener('submit', (event) => {
    event.preventDefault();
    goTo($('goto-text').value, event.timeStamp);
  });
  $('orientation-rows').onchange = () => setSetting('vertical', false);
  $('orientation-columns').onchange = () => setSetting('vertical', true);
  $('every-line').onchange = () => setSetting('every-line', $('every-line').checked);
  $('export-command').onclick = showCommand;
  $('zoom-reset').onclick = () => zoomTo(null, null);
  const stage = $('picture-stage');
  stage.addEventListener('pointerdown', startDrag);
  stage.addEventListener('pointermove', moveDrag);
  stage.addEventListener('pointerup', endDrag);
  stage.addEventListener('pointercancel', endDrag);
  stage.addEventListener('dblclick', () => setSetting('every-line', !state.settings['every-line']));
  document.addEventListener('keydown', onKey);
  // The band follows the picture wherever the layout moves it (an error line above, a resized window).
  new ResizeObserver(() => { pictureMoved(); fitPicture(); placeBand(); }).observe($('picture-stage'));
  window.addEventListener('resize', () => {
    pictureMoved();
    for (const [chart, element] of [[graphs.levels, $('graph-levels')], [graphs.legal, $('graph-legal')]]) {
      if (chart) chart.setSize(graphSize(element));
    }
  });
  updateAddress();
  requestView();
  startGraphs();
}

start();
