// The QC report's graphs: reads the page's data block and draws the verdict's
// figure and the band's figures across the clip with uPlot, the failing
// frames shaded. A drag
// across a graph zooms all of them into those frames, a double-click shows
// the whole clip again; the legend gives the frame under the pointer with its
// time and timecode.
'use strict';

(() => {
  const { report, verdict, series } = JSON.parse(document.getElementById('report-data').textContent);
  const probe = { charts: [], ready: false };
  window.vistraceReport = probe;  // what the tests read

  const frames = series.frame;
  const failing = report.failing.map((span) => [span.first, span.last]);
  const GRAPH_HEIGHT = 240;
  const PRINT_WIDTH = 680;  // CSS pixels across an A4 or Letter page inside its margins

  // The x series: frame numbers, read out with the frame's own time and timecode.
  const indexOf = new Map(frames.map((frame, index) => [frame, index]));
  const frameSeries = {
    label: 'frame',
    value: (u, frame) => {
      const index = indexOf.get(frame);
      if (index === undefined) return frame === null || frame === undefined ? '–' : String(frame);
      return `${frame}  ${VistraceCharts.timestamp(series.time[index])}  TC ${series.timecode[index]}`;
    },
  };

  // Failing frames as shaded bands behind the lines, half a frame either side of each.
  function shadeFailing(u) {
    const { left, top, width, height } = u.bbox;
    const context = u.ctx;
    context.save();
    context.fillStyle = 'rgba(214, 47, 47, 0.14)';
    for (const [first, last] of failing) {
      const x0 = Math.max(left, u.valToPos(first - 0.5, 'x', true));
      const x1 = Math.min(left + width, u.valToPos(last + 0.5, 'x', true));
      if (x1 > x0) context.fillRect(x0, top, Math.max(1, x1 - x0), height);
    }
    context.restore();
  }

  // Dashed lines across a graph at `levels` of its y scale.
  function dashedLevels(u, levels, colour) {
    const { left, top, width, height } = u.bbox;
    const context = u.ctx;
    context.save();
    context.strokeStyle = colour;
    context.setLineDash([6, 4]);
    context.lineWidth = devicePixelRatio;
    for (const level of levels) {
      const y = u.valToPos(level, 'y', true);
      if (!(y >= top && y <= top + height)) continue;
      context.beginPath();
      context.moveTo(left, y);
      context.lineTo(left + width, y);
      context.stroke();
    }
    context.restore();
  }
  const legalLines = (u) => dashedLevels(u, [...new Set(series.legal.flat())], '#8a8a8a');
  const limitLine = (u) => dashedLevels(u, [verdict.limit], '#b3261e');

  // A zoom of one graph goes to all of them.
  let zooming = false;
  function followZoom(u, key) {
    if (key !== 'x' || zooming) return;
    zooming = true;
    for (const chart of probe.charts) {
      if (chart !== u) chart.setScale('x', { min: u.scales.x.min, max: u.scales.x.max });
    }
    zooming = false;
  }

  const axis = { stroke: '#444', grid: { stroke: '#e2e2e2' }, ticks: { stroke: '#c8c8c8' } };
  // Frames are whole numbers: ticks at whole steps only.
  const frameAxis = { ...axis, label: 'frame', incrs: [1, 2, 5, 10, 25, 50, 100, 250, 500, 1000, 2500, 5000, 10000, 25000, 50000, 100000] };
  const shareAxis = { ...axis, size: 72, values: VistraceCharts.shareValues };
  // Beside the light graph's axis on the right, the other graphs keep as wide a margin, so frames line up.
  const rightMargin = series.light ? [{ side: 1, size: 72, stroke: 'transparent', grid: { show: false }, ticks: { show: false }, values: () => [] }] : [];

  function graph(element, extraSeries, data, options = {}) {
    const x = options.frames || frames;
    const chart = new uPlot({
      width: element.clientWidth || PRINT_WIDTH,
      height: GRAPH_HEIGHT,
      // Lines only: the points uPlot puts on short clips hide the dashes of min and max.
      series: [frameSeries, ...extraSeries.map((s) => ({ ...s, points: { show: false } }))],
      scales: { x: { time: false }, ...options.scales },
      axes: options.axes || [frameAxis, { ...axis, size: 72 }, ...rightMargin],
      cursor: { drag: { x: true, y: false, setScale: true }, sync: { key: 'vistrace-report' } },
      hooks: { drawAxes: [shadeFailing, ...(options.under || [])], setScale: [followZoom] },
      legend: { live: true },
    }, [x, ...data], element);
    probe.charts.push(chart);
    return chart;
  }

  const names = series.components;
  const { levels, legal } = VistraceCharts.seriesFor(names, 'light');
  const perComponent = (figure) => names.map((_, c) => series[figure][c]);
  const levelData = [];
  names.forEach((_, c) => levelData.push(series.min[c], series.mean[c], series.max[c]));

  if (frames.length === 0) {
    document.getElementById('graphs').insertAdjacentHTML('beforeend', '<p>No frames were measured.</p>');
  } else {
    const colours = VistraceCharts.COMPONENT_COLOURS.light;
    const shares = ['Y', 'R', 'G', 'B'].map((name, c) => ({
      label: `${name} outside`, stroke: [colours.yc[0], ...colours.rgb][c], width: 1.5,
      value: (u, v) => v === null ? '–' : VistraceCharts.percent(v),
    }));
    graph(document.getElementById('graph-verdict'), shares, verdict.outside, {
      frames: verdict.frame,
      scales: { y: { range: (u, min, max) => [0, Math.max(verdict.limit * 1.25, 0.01, max || 0)] } },
      axes: [frameAxis, shareAxis, ...rightMargin],
      under: [limitLine],
    });
    graph(document.getElementById('graph-levels'), levels, levelData, { under: [legalLines] });
    graph(document.getElementById('graph-legal'), legal, perComponent('outside_legal'), {
      scales: { y: VistraceCharts.shareScale },
      axes: [frameAxis, shareAxis, ...rightMargin],
    });
    if (series.light) {
      const light = series.light;
      document.getElementById('light-figure').hidden = false;
      const nits = (u, v) => v === null ? '–' : `${v.toFixed(1)} nits`;
      graph(document.getElementById('graph-light'), [
        { label: 'max nits', stroke: '#b8860b', width: 1.5, scale: 'nits', value: nits },
        { label: 'mean nits', stroke: '#6a3d9a', width: 1.5, scale: 'nits', value: nits },
        { label: `above ${light.above_nits} nits`, stroke: '#d62f2f', width: 1, dash: [3, 3], scale: 'share',
          value: (u, v) => v === null ? '–' : VistraceCharts.percent(v) },
      ], [light.max_nits, light.mean_nits, light.above_share], {
        scales: { nits: { range: (u, min, max) => [0, Math.max(100, max || 0)] }, share: VistraceCharts.shareScale },
        axes: [frameAxis, { ...axis, scale: 'nits', size: 72 },
          { ...shareAxis, scale: 'share', side: 1, grid: { show: false } }],
      });
    }
  }

  // The graphs fill the page's width, on screen and on paper.
  function fit(width) {
    for (const chart of probe.charts) chart.setSize({ width: width ?? chart.root.parentElement.clientWidth, height: GRAPH_HEIGHT });
  }
  window.addEventListener('resize', () => fit());
  window.addEventListener('beforeprint', () => fit(PRINT_WIDTH));
  window.addEventListener('afterprint', () => fit());
  probe.ready = true;
})();
