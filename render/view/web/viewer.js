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

function viewQuery(extra) {
  const query = settingsQuery(state.settings);
  query.set('frame', String(state.frame));
  for (const [name, value] of Object.entries(extra || {})) query.set(name, value);
  return query.toString();
}

function updateAddress() {
  history.replaceState(null, '', '/?' + viewQuery());
  $('export-png').href = '/api/monitor.png?' + viewQuery();
  $('export-csv').href = '/api/figures?' + settingsQuery(state.settings).toString() + '&format=csv';
  $('export-jsonl').href = '/api/figures?' + settingsQuery(state.settings).toString() + '&format=jsonl';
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
  $('error').hidden = true;
}

async function errorText(response) {
  try {
    const body = await response.json();
    return body.error || response.statusText;
  } catch (e) {
    return response.status + ' ' + response.statusText;
  }
}

// ---------- frames: one request at a time, the newest wish wins ----------

let inFlight = false;
let wanted = null;   // {picture, started}
let pictureFrame = -1;
let pictureColour = '';

function hostColourKey() {
  const s = state.settings;
  return (!s.vectorscope && !s.rgb && !s.position) ? 'coded' : 'bt601';
}

// Asks for the current frame and settings; `started` is when the user asked.
function requestView(started) {
  const picture = pictureFrame !== state.frame || pictureColour !== hostColourKey();
  const at = started === undefined ? performance.now() : started;
  if (wanted) {
    wanted.picture = wanted.picture || picture;
    wanted.started = Math.min(wanted.started, at);
  } else {
    wanted = { picture, started: at };
  }
  if (!inFlight) sendView();
}

async function sendView() {
  const job = wanted;
  wanted = null;
  inFlight = true;
  const frame = state.frame;
  const colour = hostColourKey();
  const sent = performance.now();
  try {
    const response = await fetch('/api/frame?' + viewQuery({ picture: job.picture ? '1' : '0' }));
    if (!response.ok) {
      showError(await errorText(response));
    } else {
      const bytes = await response.arrayBuffer();
      const fetched = performance.now();
      paintView(new DataView(bytes), frame, colour);
      clearError();
      probe.events.push({ frame, started: job.started, sent, fetched, painted: performance.now() });
      if (probe.events.length > 2000) probe.events.shift();
    }
  } catch (error) {
    showError('the viewer does not answer: ' + error.message);
  }
  inFlight = false;
  if (wanted) sendView();
  else if (state.playing) scheduleNextPlayFrame();
}

function paintRgba(canvas, view, offset, width, height) {
  if (canvas.width !== width) canvas.width = width;
  if (canvas.height !== height) canvas.height = height;
  const pixels = new Uint8ClampedArray(view.buffer, view.byteOffset + offset, width * height * 4);
  canvas.getContext('2d').putImageData(new ImageData(pixels, width, height), 0, 0);
  canvas.dataset.painted = '1';
  return offset + width * height * 4;
}

function paintView(view, frame, colour) {
  const length = view.getUint32(0, true);
  const head = JSON.parse(new TextDecoder().decode(new Uint8Array(view.buffer, 4, length)));
  let offset = 4 + length;
  if (head.picture) {
    offset = paintRgba($('picture'), view, offset, head.picture.width, head.picture.height);
    pictureFrame = frame;
    pictureColour = colour;
  }
  paintRgba($('monitor'), view, offset, head.monitor.width, head.monitor.height);
  state.figures = head.figures;
  showFigures(head.figures);
  showTime(head.frame, head.time);
  placeBand();
  probe.paints += 1;
  probe.frame = head.frame;
  probe.figures = head.figures;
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
  state.frame = target;
  $('scrub').value = String(target);
  updateAddress();
  markGraphs();
  requestView(started);
}

function showTime(frame, time) {
  const total = state.clip.frame_count === null ? '?' : state.clip.frame_count;
  $('frame-text').textContent = `frame ${frame} of ${total}   ${time.timestamp}   TC ${time.timecode}`;
}

function frameRate() {
  const [numerator, denominator] = state.clip.frame_rate.split(':').map(Number);
  return numerator > 0 && denominator > 0 ? numerator / denominator : 25;
}

// A frame number, a time code HH:MM:SS:FF or a time stamp HH:MM:SS.mmm (or seconds with a point).
function parseGoto(text) {
  text = text.trim();
  if (/^\d+$/.test(text)) return Number(text);
  const base = Math.round(frameRate());
  let match = text.match(/^(\d+):(\d{1,2}):(\d{1,2})[:;](\d{1,2})$/);
  if (match) {
    const [h, m, s, f] = match.slice(1).map(Number);
    if (f >= base || m > 59 || s > 59) return null;
    return ((h * 60 + m) * 60 + s) * base + f;
  }
  match = text.match(/^(?:(\d+):)?(?:(\d{1,2}):)?(\d+(?:\.\d+)?)$/);
  if (match && text.includes('.')) {
    const parts = match.slice(1).filter((p) => p !== undefined).map(Number);
    let seconds = 0;
    for (const part of parts) seconds = seconds * 60 + part;
    return Math.round(seconds * frameRate());
  }
  return null;
}

let playTimer = null;
let lastPlayed = 0;

function setPlaying(playing) {
  state.playing = playing;
  $('play').textContent = playing ? '⏸' : '▶';
  $('play').setAttribute('aria-pressed', playing ? 'true' : 'false');
  if (playing) {
    lastPlayed = performance.now();
    scheduleNextPlayFrame();
  } else if (playTimer) {
    clearTimeout(playTimer);
    playTimer = null;
  }
}

function scheduleNextPlayFrame() {
  if (playTimer) return;
  const interval = 1000 / frameRate();
  const wait = Math.max(0, lastPlayed + interval - performance.now());
  playTimer = setTimeout(() => {
    playTimer = null;
    if (!state.playing) return;
    if (state.frame >= frameCount() - 1) return setPlaying(false);
    lastPlayed = performance.now();
    seek(state.frame + 1);
  }, wait);
}

// ---------- the band on the picture ----------

function vertical() { return !!state.settings.vertical; }

function bandLines() {
  const f = state.figures;
  if (f && f.orientation === (vertical() ? 'columns' : 'rows')) return { first: f.first_line, count: f.line_count };
  if (state.settings['every-line']) return { first: 0, count: vertical() ? state.clip.width : state.clip.height };
  return { first: vertical() ? state.settings.x : state.settings.y, count: state.settings.width };
}

// Where the picture's pixels are on screen: the canvas fills its pane and shows the picture contained in it.
function pictureScale() {
  const canvas = $('picture');
  const outer = canvas.getBoundingClientRect();
  const scale = Math.min(outer.width / (canvas.width || 1), outer.height / (canvas.height || 1));
  const width = canvas.width * scale, height = canvas.height * scale;
  const box = { left: outer.left + (outer.width - width) / 2, top: outer.top + (outer.height - height) / 2, width, height };
  return { box, sx: scale, sy: scale };
}

function placeBand() {
  const band = $('band');
  const canvas = $('picture');
  if (!canvas.width || canvas.dataset.painted !== '1') { band.hidden = true; return; }
  band.hidden = false;
  const { box, sx, sy } = pictureScale();
  const stage = $('picture-stage').getBoundingClientRect();
  const { first, count } = bandLines();
  const left = box.left - stage.left, top = box.top - stage.top;
  if (vertical()) {
    Object.assign(band.style, { left: left + first * sx + 'px', top: top + 'px', width: count * sx + 'px', height: box.height + 'px' });
  } else {
    Object.assign(band.style, { left: left + 'px', top: top + first * sy + 'px', width: box.width + 'px', height: count * sy + 'px' });
  }
  band.className = vertical() ? 'columns' : 'rows';
  const what = vertical() ? 'columns' : 'rows';
  $('band-text').textContent = count === 1 ? `${what.slice(0, -1)} ${first}` : `${what} ${first}–${first + count - 1} (${count})`;
  $('orientation-rows').checked = !vertical();
  $('orientation-columns').checked = vertical();
  $('every-line').checked = !!state.settings['every-line'];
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
  syncControls();
  updateAddress();
  placeBand();
  requestView(started);
  restartGraphsSoon();
}

let drag = null;

function startDrag(event) {
  if (event.button !== 0 || !state.clip) return;
  const { first, count } = bandLines();
  const line = lineAt(event);
  const { sx } = pictureScale();
  const edge = 5 / sx;  // five screen pixels, in picture lines
  const end = first + count;
  const inside = line >= first && line <= end;
  // A band too thin to hold two grips moves from its inside; its edges are grabbed from just outside.
  const grips = count * sx >= 15;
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

function setSetting(name, value) {
  if (state.settings[name] === value) return;
  state.settings[name] = value;
  state.figures = null;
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
    root.appendChild(row);
  }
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

// The band's extent follows the orientation.
function syncControls() {
  for (const [name, control] of Object.entries(controls)) {
    if (control.kind === 'check') {
      control.box.checked = !!state.settings[name];
      continue;
    }
    const [minimum, maximum] = trackRange(control.property);
    control.slider.min = control.number.min = minimum;
    control.slider.max = control.number.max = maximum;
    control.slider.value = control.number.value = state.settings[name];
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
  body.textContent = '';
  const order = ['Y', 'Cb', 'Cr', 'R', 'G', 'B'];
  const names = Object.keys(figures.components).sort((a, b) => order.indexOf(a) - order.indexOf(b));
  for (const name of names) {
    const c = figures.components[name];
    const row = body.insertRow();
    for (const text of [name, c.min, c.max, c.mean.toFixed(2), percent(c.outside_legal_share), c.outside_nominal_count]) {
      row.insertCell().textContent = String(text);
    }
  }
  $('figures-band').textContent =
    `(${figures.layout}, ${figures.orientation} ${figures.first_line}–${figures.first_line + figures.line_count - 1}, ` +
    `${figures.samples} samples each, ${figures.levels} levels)`;
}

function showColour(clip) {
  const facts = clip.colour;
  const entries = [
    ['size', `${clip.width}×${clip.height}${clip.interlace === 'p' ? '' : ' interlaced (' + clip.interlace + ')'}`],
    ['frames', clip.frame_count === null ? 'unknown' : String(clip.frame_count)],
    ['frame rate', clip.frame_rate.replace(':', '/')],
    ['matrix', `${facts.matrix} (${facts.matrix_source})`],
    ['range', `${facts.range} (${facts.range_source})`],
    ['chroma siting', facts.siting],
    ['plug-in is handed', facts.host_colour],
  ];
  if (facts.notice) entries.push(['notice', facts.notice]);
  const list = $('colour');
  list.textContent = '';
  for (const [term, value] of entries) {
    const dt = document.createElement('dt');
    dt.textContent = term;
    const dd = document.createElement('dd');
    dd.textContent = value;
    list.append(dt, dd);
  }
  $('clip-name').textContent = clip.name;
  $('clip-facts').textContent = facts.summary;
}

// ---------- graphs across the clip ----------

const graphs = { levels: null, legal: null, data: null, names: [], source: null, dirty: false, zoom: null };

function seriesFor(names) {
  const { levels, legal } = VistraceCharts.seriesFor(names);
  return { levels: [{ label: 'frame' }, ...levels], legal: [{ label: 'frame' }, ...legal] };
}

// A vertical line at the current frame.
const markPlugin = {
  hooks: {
    draw: [(u) => {
      const x = u.valToPos(state.frame, 'x', true);
      if (!(x >= u.bbox.left && x <= u.bbox.left + u.bbox.width)) return;
      const context = u.ctx;
      context.save();
      context.strokeStyle = '#ffd400';
      context.lineWidth = 1.5 * devicePixelRatio;
      context.beginPath();
      context.moveTo(x, u.bbox.top);
      context.lineTo(x, u.bbox.top + u.bbox.height);
      context.stroke();
      context.restore();
    }],
  },
};

function graphSize(element) {
  const box = element.getBoundingClientRect();
  return { width: Math.max(200, box.width), height: Math.max(80, box.height - 30) };
}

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
    axes: [{ stroke: '#9a9a9a', grid: { stroke: '#3d3d3d' } }, { stroke: '#9a9a9a', grid: { stroke: '#3d3d3d' }, size: 56 }],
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
  const total = state.clip.frame_count || 1;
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
}

function markGraphs() {
  for (const chart of [graphs.levels, graphs.legal]) if (chart) chart.redraw(false, false);
}

function flushGraphs() {
  if (!graphs.dirty) return;
  graphs.dirty = false;
  const keep = graphs.zoom;
  graphs.levels.setData(graphs.data.levels, !keep);
  graphs.legal.setData(graphs.data.legal, !keep);
  if (keep) zoomTo(keep[0], keep[1]);
}
// Redrawing the graphs costs the page time the monitor needs: once a second while they grow.
setInterval(flushGraphs, 1000);

let restartTimer = null;
function restartGraphsSoon() {
  probe.graphDone = false;  // the graphs on screen are of the band before
  clearTimeout(restartTimer);
  restartTimer = setTimeout(startGraphs, 250);
}

function startGraphs() {
  if (graphs.source) graphs.source.close();  // the server cancels a pass no page watches
  probe.graphRows = 0;
  probe.graphDone = false;
  $('graph-progress').value = 0;
  $('graph-status').textContent = 'starting…';
  const source = new EventSource('/api/graphs?' + settingsQuery(state.settings).toString());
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
      if (frame >= graphs.data.levels[0].length) {
        graphs.data.levels[0].push(frame);
        graphs.data.legal[0].push(frame);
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
  if (target instanceof HTMLInputElement && target.type !== 'range' && target.type !== 'checkbox' && target.type !== 'radio') return;
  if (target instanceof HTMLTextAreaElement) return;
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
    settings[name] = typeof settings[name] === 'boolean' ? value === '1' || value === 'true' : Number(value);
  }
  const frame = Number(query.get('frame') || 0);
  return { settings, frame: Number.isInteger(frame) && frame >= 0 ? frame : 0 };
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
  state.clip = clip;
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
  $('goto').addEventListener('submit', (event) => {
    event.preventDefault();
    const target = parseGoto($('goto-text').value);
    if (target === null) return showError(`"${$('goto-text').value}": give a frame number, a time code HH:MM:SS:FF or a time HH:MM:SS.mmm`);
    if (state.clip.frame_count !== null && target > frameCount() - 1) return showError(`frame ${target}: the clip has frames 0 to ${frameCount() - 1}`);
    seek(target, event.timeStamp);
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
  new ResizeObserver(() => placeBand()).observe($('picture-stage'));
  window.addEventListener('resize', () => {
    for (const [chart, element] of [[graphs.levels, $('graph-levels')], [graphs.legal, $('graph-legal')]]) {
      if (chart) chart.setSize(graphSize(element));
    }
  });
  updateAddress();
  requestView();
  startGraphs();
}

start();
