// Taps on the tempo button become the interval the effect processors take (20 to 2000 ms).

export const TAP_MIN_MS = 20;
export const TAP_MAX_MS = 2000;

export class TapTempo {
  private taps: number[] = [];

  // keep: how many of the latest intervals are averaged.
  constructor(private readonly keep = 4) {}

  // The interval to send for a tap at this moment, or null when there is none yet: the first
  // tap, and the first after a pause longer than the slowest tempo, only start a count. A tap
  // closer than the fastest tempo to the one before is a bounce and is ignored.
  tap(now: number): number | null {
    const last = this.taps.at(-1);
    if (last !== undefined && now - last < TAP_MIN_MS) return null;
    if (last === undefined || now - last > TAP_MAX_MS) {
      this.taps = [now];
      return null;
    }
    this.taps.push(now);
    if (this.taps.length > this.keep + 1) this.taps.shift();
    const span = this.taps[this.taps.length - 1] - this.taps[0];
    return Math.round(span / (this.taps.length - 1));
  }
}

// Beats per minute of a tap interval, for the readout.
export function bpm(intervalMs: number): number {
  return Math.round(60_000 / intervalMs);
}
