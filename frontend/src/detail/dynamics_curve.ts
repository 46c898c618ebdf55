// Static transfer curves of the gate and the compressor: output level for an input level,
// both in dBFS, as the detail page draws them.

export interface CompressorState {
  threshold: number;
  ratio: number;
  makeup: number;
}

// A hard-knee compressor: the excess above the threshold is divided by the ratio; the
// make-up gain lifts the whole curve. Make-up at or below -120 dB is treated as 0 dB since
// the console's empty word reads -120.
export function compressorOut(input: number, comp: CompressorState): number {
  const ratio = comp.ratio >= 1 ? comp.ratio : 1;
  const makeup = comp.makeup > -120 ? comp.makeup : 0;
  const shaped = input > comp.threshold ? comp.threshold + (input - comp.threshold) / ratio : input;
  return shaped + makeup;
}

// A gate passes what reaches the threshold and closes below it.
export function gateOut(input: number, threshold: number): number {
  return input >= threshold ? input : -Infinity;
}

export const DYNAMICS_FLOOR_DB = -80;
export const DYNAMICS_TOP_DB = 20;

// Points of a transfer curve across the drawn range, as an SVG path in a size x size box
// (input to the right, output upward); a closed gate draws at the floor.
export function transferPath(out: (input: number) => number, size: number, steps = 100): string {
  const span = DYNAMICS_TOP_DB - DYNAMICS_FLOOR_DB;
  const y = (db: number) => size - ((Math.max(DYNAMICS_FLOOR_DB, Math.min(DYNAMICS_TOP_DB, db)) - DYNAMICS_FLOOR_DB) / span) * size;
  let path = '';
  for (let i = 0; i <= steps; ++i) {
    const input = DYNAMICS_FLOOR_DB + (span * i) / steps;
    const x = (size * i) / steps;
    path += `${i === 0 ? 'M' : 'L'}${x.toFixed(1)},${y(out(input)).toFixed(1)}`;
  }
  return path;
}
