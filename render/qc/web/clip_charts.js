// The graphs across a clip of the band's figures, as the viewer's page and
// the QC report draw them with uPlot: the series of each component (min,
// mean, max; share outside the legal levels), their colours and how shares
// and times read.
'use strict';

const VistraceCharts = (() => {
  // Y, Cb, Cr and R, G, B, on the viewer's dark surround and on the report's white page.
  const COMPONENT_COLOURS = {
    dark: { yc: ['#e8e8e8', '#5fb3ff', '#ff6b6b'], rgb: ['#ff6b6b', '#6bdc6b', '#5fb3ff'] },
    light: { yc: ['#202020', '#1f6fd6', '#d62f2f'], rgb: ['#d62f2f', '#2a9a2a', '#1f6fd6'] },
  };

  function percent(share) {
    return (share * 100).toFixed(share > 0 && share < 0.001 ? 4 : 2) + ' %';
  }

  // A time from the first frame as HH:MM:SS.mmm.
  function timestamp(seconds) {
    const millis = Math.round(seconds * 1000);
    const pad = (n, width = 2) => String(n).padStart(width, '0');
    return `${pad(Math.floor(millis / 3600000))}:${pad(Math.floor(millis / 60000) % 60)}:` +
      `${pad(Math.floor(millis / 1000) % 60)}.${pad(millis % 1000, 3)}`;
  }

  // The series after the x series: per component min (dashed), mean and max (dashed); and share outside legal.
  function seriesFor(names, palette = 'dark') {
    const colours = COMPONENT_COLOURS[palette][names[0] === 'R' ? 'rgb' : 'yc'];
    const levels = [], legal = [];
    names.forEach((name, c) => {
      levels.push({ label: `${name} min`, stroke: colours[c], width: 1, dash: [3, 3] });
      levels.push({ label: `${name} mean`, stroke: colours[c], width: 1.5 });
      levels.push({ label: `${name} max`, stroke: colours[c], width: 1, dash: [3, 3] });
      legal.push({ label: `${name} outside legal`, stroke: colours[c], width: 1.5, value: (u, v) => v === null ? '–' : percent(v) });
    });
    return { levels, legal };
  }

  // The share axis starts at 0 and shows at least up to 1 %.
  const shareScale = { range: (u, min, max) => [0, Math.max(0.01, max || 0)] };
  const shareValues = (u, values) => values.map((v) => percent(v));

  return { COMPONENT_COLOURS, percent, timestamp, seriesFor, shareScale, shareValues };
})();
