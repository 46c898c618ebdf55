import { describe, expect, it } from 'vitest';
import { bpm, TapTempo } from './tap_tempo';

describe('tap tempo', () => {
  it('averages the latest intervals', () => {
    const taps = new TapTempo(3);
    expect(taps.tap(1000)).toBeNull();
    expect(taps.tap(1500)).toBe(500);
    expect(taps.tap(2100)).toBe(550);
    expect(taps.tap(2600)).toBe(533);
    // Only the three latest intervals count: 600, 500, 400.
    expect(taps.tap(3000)).toBe(500);
  });

  it('starts over after a pause longer than 2 s and ignores bounces', () => {
    const taps = new TapTempo();
    taps.tap(0);
    expect(taps.tap(400)).toBe(400);
    expect(taps.tap(410)).toBeNull();
    expect(taps.tap(800)).toBe(400);
    expect(taps.tap(2801)).toBeNull();
    expect(taps.tap(3801)).toBe(1000);
  });

  it('gives beats per minute', () => {
    expect(bpm(500)).toBe(120);
    expect(bpm(333)).toBe(180);
  });
});
