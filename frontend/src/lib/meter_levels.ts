// Meter levels arrive as signed dBFS numbers (0 at full scale, -128 silence). The pure part:
// the level for one meter source and the peak hold.
import type { MeterSource } from './strips';

export const METER_FLOOR_DB = -60;
export const YELLOW_DB = -18;
export const RED_DB = -6;
export const PEAK_HOLD_MS = 1000;
export const PEAK_FALL_DB_PER_S = 20;

export interface MetersMessage {
  inputs?: number[];
  input_secondaries?: (number | null)[];
  digital?: number[];
  fx?: number[];
  aux?: number[];
  master?: number[];
}

const SILENCE = -128;

function level(value: number | null | undefined): number {
  return typeof value === 'number' ? value : SILENCE;
}

// One or two levels (left, right) for a source.
export function levelsFor(message: MetersMessage, source: MeterSource, out: number[]): number {
  switch (source.kind) {
    case 'input':
      out[0] = level(message.inputs?.[source.strip - 1]);
      if (!source.stereo) return 1;
      out[1] = level(message.input_secondaries?.[source.strip - 1]);
      return 2;
    case 'digital':
      out[0] = level(message.digital?.[0]);
      out[1] = level(message.digital?.[1]);
      return 2;
    case 'fx':
      out[0] = level(message.fx?.[source.index]);
      return 1;
    case 'aux':
      out[0] = level(message.aux?.[source.index]);
      return 1;
    case 'master':
      out[0] = level(message.master?.[source.side]);
      return 1;
    case 'none':
      return 0;
  }
}

// Fraction of the meter's height for a level.
export function meterFraction(db: number): number {
  if (db <= METER_FLOOR_DB) return 0;
  if (db >= 0) return 1;
  return (db - METER_FLOOR_DB) / -METER_FLOOR_DB;
}

export class PeakHold {
  peak = SILENCE;
  private heldAt = 0;

  update(db: number, now: number): number {
    if (db >= this.peak) {
      this.peak = db;
      this.heldAt = now;
    } else if (now - this.heldAt > PEAK_HOLD_MS) {
      const fallen = this.peak - ((now - this.heldAt - PEAK_HOLD_MS) / 1000) * PEAK_FALL_DB_PER_S;
      this.peak = Math.max(db, fallen);
      if (this.peak === db) this.heldAt = now;
    }
    return this.peak;
  }
}
