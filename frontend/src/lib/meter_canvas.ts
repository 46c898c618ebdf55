// Meters drawn on one canvas per strip, straight from the `meters` message: no DOM and no
// reactive state is touched per update.
import type { MeterSource } from './strips';
import { levelsFor, meterFraction, PeakHold, RED_DB, YELLOW_DB, type MetersMessage } from './meter_levels';

interface MeterView {
  canvas: HTMLCanvasElement;
  context: CanvasRenderingContext2D;
  source: MeterSource;
  peaks: [PeakHold, PeakHold];
  width: number;
  height: number;
}

const views = new Set<MeterView>();
const levels = [0, 0];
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
  };
  views.add(view);
  return () => views.delete(view);
}

function drawBar(view: MeterView, x: number, width: number, fraction: number, peak: number): void {
  const { context, height } = view;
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
    context.fillRect(x, Math.min(height - 2, height * (1 - peakFraction)), width, 2);
  }
}

export function drawMeters(message: MetersMessage): void {
  performance.mark('qelvo-meters-start');
  const now = performance.now();
  for (const view of views) {
    const count = levelsFor(message, view.source, levels);
    if (count === 0) continue;
    view.context.clearRect(0, 0, view.width, view.height);
    const gap = 1;
    const barWidth = (view.width - gap * (count - 1)) / count;
    for (let i = 0; i < count; ++i) {
      const peak = view.peaks[i].update(levels[i], now);
      drawBar(view, i * (barWidth + gap), barWidth, meterFraction(levels[i]), peak);
    }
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
  for (const view of views) {
    view.context.clearRect(0, 0, view.width, view.height);
    view.peaks[0] = new PeakHold();
    view.peaks[1] = new PeakHold();
  }
}
