// Fader travel: position 0 (bottom, off) to 1 (top, +10 dB), piecewise linear in dB so
// that the working range around 0 dB gets most of the travel, like a console's scale.
import { decimal, signed } from './numbers';

export const OFF_DB = -100;
export const MAX_DB = 10;
// At or below this the service switches the fader off.
export const OFF_THRESHOLD_DB = -99.9;

const POINTS: ReadonlyArray<readonly [number, number]> = [
  [OFF_DB, 0],
  [-60, 0.05],
  [-50, 0.1],
  [-40, 0.18],
  [-30, 0.28],
  [-20, 0.4],
  [-10, 0.56],
  [-5, 0.66],
  [0, 0.76],
  [5, 0.88],
  [MAX_DB, 1],
];

// Marks drawn beside the fader.
export const SCALE_MARKS: ReadonlyArray<number> = [10, 5, 0, -5, -10, -20, -30, -40, -60];

export function clampDb(db: number): number {
  if (!Number.isFinite(db) || db <= OFF_THRESHOLD_DB) return OFF_DB;
  return Math.min(MAX_DB, db);
}

export function dbToPosition(db: number): number {
  const value = clampDb(db);
  for (let i = 1; i < POINTS.length; ++i) {
    const [db1, p1] = POINTS[i];
    if (value <= db1) {
      const [db0, p0] = POINTS[i - 1];
      return p0 + ((value - db0) / (db1 - db0)) * (p1 - p0);
    }
  }
  return 1;
}

export function positionToDb(position: number): number {
  const p = Math.min(1, Math.max(0, position));
  for (let i = 1; i < POINTS.length; ++i) {
    const [db1, p1] = POINTS[i];
    if (p <= p1) {
      const [db0, p0] = POINTS[i - 1];
      return db0 + ((p - p0) / (p1 - p0)) * (db1 - db0);
    }
  }
  return MAX_DB;
}

// Rounds to a step (0.5 dB for a coarse drag, 0.1 dB in fine mode); the bottom of the
// travel stays off.
export function snapDb(db: number, step: number): number {
  if (db <= OFF_THRESHOLD_DB) return OFF_DB;
  const snapped = Math.round(db / step) * step;
  return clampDb(Math.round(snapped * 10) / 10);
}

// One arrow-key step from the current value; stepping up from off starts at the bottom of
// the scale's useful range.
export function stepDb(db: number, delta: number): number {
  if (db <= OFF_THRESHOLD_DB) return delta > 0 ? -90 : OFF_DB;
  const next = Math.round((db + delta) * 10) / 10;
  if (next < -90) return OFF_DB;
  return clampDb(next);
}

export function formatDb(db: number): string {
  if (db <= OFF_THRESHOLD_DB) return '−∞';
  return signed(db, 1);
}

// What assistive technology reads for a fader.
export function spokenDb(db: number): string {
  if (db <= OFF_THRESHOLD_DB) return 'desligado';
  return `${decimal(db, 1)} dB`;
}
