import { describe, expect, it } from 'vitest';
import { compressorOut, gateOut, transferPath } from './dynamics_curve';

describe('dynamics transfer', () => {
  it('halves the excess above the threshold at 2:1 and passes what is below', () => {
    const comp = { threshold: -20, ratio: 2, makeup: 0 };
    expect(compressorOut(-10, comp)).toBe(-15);
    expect(compressorOut(0, comp)).toBe(-10);
    expect(compressorOut(-30, comp)).toBe(-30);
    expect(compressorOut(-20, comp)).toBe(-20);
  });

  it('lifts the curve by the make-up gain and limits at high ratios', () => {
    expect(compressorOut(-10, { threshold: -20, ratio: 4, makeup: 3 })).toBe(-14.5);
    expect(compressorOut(0, { threshold: -10, ratio: 100, makeup: 0 })).toBeCloseTo(-9.9, 9);
    // An empty make-up word decodes as -120 dB and means no make-up.
    expect(compressorOut(-30, { threshold: -20, ratio: 2, makeup: -120 })).toBe(-30);
  });

  it('closes the gate below the threshold', () => {
    expect(gateOut(-50, -45)).toBe(-Infinity);
    expect(gateOut(-45, -45)).toBe(-45);
    expect(gateOut(-10, -45)).toBe(-10);
  });

  it('draws a closed gate at the floor and the open part on the diagonal', () => {
    const path = transferPath((x) => gateOut(x, -30), 100, 10);
    const points = path.slice(1).split('L').map((p) => p.split(',').map(Number));
    expect(points).toHaveLength(11);
    expect(points[0]).toEqual([0, 100]); // -80 dB in: closed
    expect(points[5]).toEqual([50, 50]); // -30 dB in: open, -30 out
    expect(points[10]).toEqual([100, 0]);
  });
});
