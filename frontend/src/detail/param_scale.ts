// Slider travel of a detail control: linear, or logarithmic for frequencies, times and
// ratios, whose useful values span decades.
import { decimal } from '../lib/numbers';

export interface Scale {
  min: number;
  max: number;
  log?: boolean;
  // Resolution of the value the control sends.
  step: number;
}

// Positions of the slider: one per step on a linear scale, so that each arrow key moves the
// value by one step; a fixed fine grid on a log scale.
export const LOG_SLIDER_STEPS = 1000;

export function sliderSteps(scale: Scale): number {
  return scale.log ? LOG_SLIDER_STEPS : Math.round((scale.max - scale.min) / scale.step);
}

export function toSlider(value: number, scale: Scale): number {
  const v = Math.max(scale.min, Math.min(scale.max, value));
  const t = scale.log ? Math.log(v / scale.min) / Math.log(scale.max / scale.min) : (v - scale.min) / (scale.max - scale.min);
  return Math.round(t * sliderSteps(scale));
}

export function fromSlider(position: number, scale: Scale): number {
  const t = Math.max(0, Math.min(1, position / sliderSteps(scale)));
  const raw = scale.log ? scale.min * Math.pow(scale.max / scale.min, t) : scale.min + t * (scale.max - scale.min);
  return snap(raw, scale);
}

// To the control's resolution, inside its range (a log scale keeps three significant digits).
export function snap(value: number, scale: Scale): number {
  let step = scale.step;
  if (scale.log) {
    const magnitude = Math.pow(10, Math.floor(Math.log10(Math.abs(value) || 1)) - 2);
    step = Math.max(step, magnitude);
  }
  const snapped = Math.round(value / step) * step;
  const digits = Math.max(0, -Math.floor(Math.log10(step) + 1e-9));
  return Math.max(scale.min, Math.min(scale.max, Number(snapped.toFixed(digits))));
}

// A typed value: a comma is a decimal point; nothing usable gives null.
export function parseEntry(text: string): number | null {
  const trimmed = text.trim().replace(',', '.');
  if (trimmed === '') return null;
  const value = Number(trimmed);
  return Number.isFinite(value) ? value : null;
}

// Shown at the control's resolution; a log scale drops the decimals of large values, which
// it keeps to three significant digits.
export function formatValue(value: number, scale: Pick<Scale, 'step' | 'log'>): string {
  if (!Number.isFinite(value)) return '—';
  let digits = scale.step >= 1 ? 0 : scale.step >= 0.1 ? 1 : 2;
  if (scale.log) digits = Math.min(digits, Math.abs(value) >= 100 ? 0 : Math.abs(value) >= 10 ? 1 : 2);
  return decimal(value, digits);
}

// Why a typed text cannot be sent, in the words the user reads; empty when it can.
export function entryError(text: string, scale: Pick<Scale, 'min' | 'max' | 'step' | 'log'>, unit = ''): string {
  const value = parseEntry(text);
  if (value === null) return 'Digite um número.';
  if (value >= scale.min && value <= scale.max) return '';
  const limit = (v: number) => formatValue(v, { step: Number.isInteger(v) ? 1 : scale.step }).replace('-', '−');
  return `Digite um valor entre ${limit(scale.min)} e ${limit(scale.max)}${unit ? ` ${unit}` : ''}.`;
}
