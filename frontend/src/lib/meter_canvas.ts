// Meters drawn on one canvas per strip from the latest `meters` message, once per animation
// frame: a hidden page draws nothing, and two messages in one frame cost one drawing. No DOM
// and no reactive state is touched per update. The canvases have one backing pixel per
// device pixel, so they stay sharp on high-density screens.
import type { MeterSource } from './strips';
import { levelsFor, meterFraction, PeakHold, RED_DB, YELLOW_DB, type MetersMessage } from './meter_levels';

interface MeterView {
  canvas: HTMLCanvasElement;
  context: CanvasRenderingContext2D;
  source: MeterSource;
  peaks: [PeakHold, PeakHold];
  // In device pixels.
  width: number;
  height: number;
  ratio: number;
  // Scrolled into sight; a meter out of sight is not drawn.
  visible: boolean;
  // The bars' tops and peak lines as last drawn, in device pixels: an unchanged meter is
  // not drawn again.
  drawn: number[];
}

const views = new Set<MeterView>();
let latest: MetersMessage | null = null;
let frame: number | null = null;
const levels = [0, 0];
const peaks = [0, 0];
const yellowFraction = meterFraction(YELLOW_DB);
const redFraction = meterFraction(RED_DB);

export const METER_MEASURE = 'qelvo-meters';
let measured = 0;

export function attachMeter(canvas: HTMLCanvasElement, source: MeterSource): () => void {
  const context = canvas.getContext('2d');
  if (!context) return () => {};
  const view: MeterView = {
    canvas,
    context,
    source,
    peaks: [new PeakHold(), new PeakHold()],
    width: canvas.width,
    height: canvas.height,
    ratio: 1,
    visible: true,
    drawn: [],
  };
  const fit = () => {
    const ratio = window.devicePixelRatio || 1;
    const width = Math.max(1, Math.round(canvas.clientWidth * ratio));
    const height = Math.max(1, Math.round(canvas.clientHeight * ratio));
    if (width !== canvas.width || height !== canvas.height) {
      canvas.width = width;
      canvas.height = height;
    }
    view.width = width;
    view.height = height;
    view.ratio = ratio;
    view.drawn = [];
  };
  fit();
  const resized = new ResizeObserver(fit);
  resized.observe(canvas);
  const seen = new IntersectionObserver((entries) => {
    for (const entry of entries) view.visible = entry.isIntersecting;
  });
  seen.observe(canvas);
  views.add(view);
  return () => {
    resized.disconnect();
    seen.disconnect();
    views.delete(view);
  };
}

function drawBar(view: MeterView, x: number, width: number, fraction: number, peak: number): void {
  const { context, height, ratio } = view;
  const top = height * (1 - fraction);
  const redTop = height * (1 - redFraction);
  const yellowTop = height * (1 - yellowFraction);
  if (fraction > 0) {
    context.fillStyle = '#3ccf5a';
    context.fillRect(x, Math.max(top, yellowTop), width, height - Math.max(top, yellowTop));
    if (top < yellowTop) {
      context.fillStyle = '#f2c230';
      context.fillRect(x, Math.max(top, redTop), width, yellowTop - Math.max(top, redTop));
    }
    if (top < redTop) {
      context.fillStyle = '#ef3b36';
      context.fillRect(x, top, width, redTop - top);
    }
  }
  const peakFraction = meterFraction(peak);
  if (peakFraction > 0) {
    context.fillStyle = peakFraction >= redFraction ? '#ef3b36' : peakFraction >= yellowFraction ? '#f2c230' : '#b9f5c4';
    const line = 2 * ratio;
    context.fillRect(x, Math.min(height - line, height * (1 - peakFraction)), width, line);
  }
}

// The newest levels, drawn at the next animation frame.
export function drawMeters(message: MetersMessage): void {
  latest = message;
  if (views.size === 0) return;
  frame ??= requestAnimationFrame(drawLatest);
}

function drawLatest(): void {
  frame = null;
  const message = latest;
  if (message === null) return;
  performance.mark('qelvo-meters-start');
  const now = performance.now();
  for (const view of views) {
    if (!view.visible) continue;
    const count = levelsFor(message, view.source, levels);
    if (count === 0) continue;
    let changed = view.drawn.length !== 2 * count;
    for (let i = 0; i < count; ++i) {
      peaks[i] = view.peaks[i].update(levels[i], now);
      const top = Math.round(view.height * meterFraction(levels[i]));
      const peakTop = Math.round(view.height * meterFraction(peaks[i]));
      if (view.drawn[2 * i] !== top || view.drawn[2 * i + 1] !== peakTop) changed = true;
      view.drawn[2 * i] = top;
      view.drawn[2 * i + 1] = peakTop;
    }
    if (!changed) continue;
    view.context.clearRect(0, 0, view.width, view.height);
    const gap = view.ratio;
    const barWidth = (view.width - gap * (count - 1)) / count;
    for (let i = 0; i < count; ++i) drawBar(view, i * (barWidth + gap), barWidth, meterFraction(levels[i]), peaks[i]);
  }
  performance.measure(METER_MEASURE, 'qelvo-meters-start');
  // User timing entries are never dropped by the browser; keep the buffer short for a
  // page that stays open through a whole show (observers have their copies already).
  if (++measured % 200 === 0) {
    performance.clearMarks('qelvo-meters-start');
    performance.clearMeasures(METER_MEASURE);
  }
}

// Console offline or page reconnecting: the meters go dark.
export function clearMeters(): void {
  latest = null;
  for (const view of views) {
    view.context.clearRect(0, 0, view.width, view.height);
    view.drawn = [];
    view.peaks[0] = new PeakHold();
    view.peaks[1] = new PeakHold();
  }
}
