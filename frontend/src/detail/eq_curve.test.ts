import { describe, expect, it } from 'vitest';
import { bandDb, eqFromState, filterDb, filterShape, hzToX, responseDb, roundHz, xToHz, type FilterState } from './eq_curve';

const bell = (frequency: number, gain: number, q = 1.4) => ({ kind: 0, frequency, gain, q });

describe('EQ curve', () => {
  it('reads a bell band at its centre as the band gain, and nothing far from it', () => {
    for (const gain of [6, -6, 12.5, -50]) expect(bandDb(bell(1000, gain), 1000)).toBeCloseTo(gain, 9);
    // The graphic bands (type 7) are bells too.
    expect(bandDb({ kind: 7, frequency: 250, gain: 6, q: 1.4 }, 250)).toBeCloseTo(6, 9);
    expect(Math.abs(bandDb(bell(1000, 6), 20))).toBeLessThan(0.05);
    expect(Math.abs(bandDb(bell(1000, 6), 20000))).toBeLessThan(0.05);
    // Symmetric on the log axis around the centre.
    expect(bandDb(bell(1000, 6), 500)).toBeCloseTo(bandDb(bell(1000, 6), 2000), 9);
  });

  it('gives a shelf its full gain past the corner and half of it at the corner', () => {
    const low = { kind: 1, frequency: 100, gain: 6, q: 0.7 };
    const high = { kind: 2, frequency: 5000, gain: -8, q: 0.7 };
    expect(bandDb(low, 100)).toBeCloseTo(3, 9);
    expect(bandDb(low, 1)).toBeCloseTo(6, 3);
    expect(Math.abs(bandDb(low, 20000))).toBeLessThan(0.01);
    expect(bandDb(high, 5000)).toBeCloseTo(-4, 9);
    expect(bandDb(high, 1e7)).toBeCloseTo(-8, 3);
    expect(Math.abs(bandDb(high, 20))).toBeLessThan(0.01);
  });

  it('cuts each filter shape by its known amount at the cut-off and by its slope an octave out', () => {
    const cases: [string, number, number, number][] = [
      // shape, slope, dB at the cut-off, dB a decade beyond it
      ['butterworth', 12, -3.0103, -40],
      ['butterworth', 24, -3.0103, -80],
      ['linkwitz_riley', 12, -6.0206, -40],
      ['linkwitz_riley', 24, -6.0206, -80],
      ['bessel', 12, -3.0103, -40],
      ['bessel', 24, -3.0103, -80],
    ];
    for (const [filter, slope, atCut, decade] of cases) {
      const f: FilterState = { on: true, frequency: 100, filter, slope };
      expect(filterDb(f, 100, true)).toBeCloseTo(atCut, 2);
      expect(filterDb({ ...f, frequency: 1000 }, 1000, false)).toBeCloseTo(atCut, 2);
      // Far inside the stop band the slope is 12 or 24 dB per octave (40 or 80 per decade).
      const far = filterDb(f, 0.1, true) - filterDb(f, 1, true);
      expect(far).toBeCloseTo(decade, 0);
      expect(Math.abs(filterDb(f, 20000, true))).toBeLessThan(0.01);
    }
    expect(filterDb({ on: false, frequency: 100, filter: 'butterworth', slope: 24 }, 20, true)).toBe(0);
  });

  it('adds the bands and filters, and leaves out the bands when the EQ is off', () => {
    const eq = {
      on: true,
      bands: [bell(1000, 6), bell(4000, -3)],
      hpf: { on: true, frequency: 20, filter: 'butterworth', slope: 12 },
      lpf: { on: false, frequency: 20000, filter: 'butterworth', slope: 12 },
    };
    const expected = bandDb(eq.bands[0], 1000) + bandDb(eq.bands[1], 1000) + filterDb(eq.hpf, 1000, true);
    expect(responseDb(eq, 1000)).toBeCloseTo(expected, 12);
    expect(responseDb({ ...eq, on: false }, 1000)).toBeCloseTo(filterDb(eq.hpf, 1000, true), 12);
  });

  it('maps frequencies to the log axis and keeps dragged frequencies in range', () => {
    expect(hzToX(20)).toBe(0);
    expect(hzToX(20000)).toBeCloseTo(1, 12);
    expect(xToHz(hzToX(632.5))).toBeCloseTo(632.5, 9);
    expect(roundHz(12.3)).toBe(19.7);
    expect(roundHz(87.26)).toBe(87.3);
    expect(roundHz(1234.5)).toBe(1230);
    expect(roundHz(25000)).toBe(20000);
  });

  it('reads the state EQ object with the same defaults as an empty console', () => {
    const eq = eqFromState({ on: true, bands: [{ kind: 1, frequency: 90, gain: 2.5, q: 0.7 }], hpf: 80, hpf_on: true, hpf_filter: 'bessel', hpf_slope: 24 }, 4);
    expect(eq.bands).toHaveLength(4);
    expect(eq.bands[0]).toEqual({ kind: 1, frequency: 90, gain: 2.5, q: 0.7 });
    expect(eq.bands[3]).toEqual({ kind: 0, frequency: 0, gain: 0, q: 1.4 });
    expect(eq.hpf).toEqual({ on: true, frequency: 80, filter: 'bessel', slope: 24 });
    expect(eq.lpf?.on).toBe(false);
  });

  it('names filter shape words as the console decodes them', () => {
    expect(filterShape(22, true)).toEqual({ filter: 'bessel', slope: 24 });
    expect(filterShape(13, false)).toEqual({ filter: 'linkwitz_riley', slope: 12 });
    expect(filterShape(0, true)).toEqual({ filter: 'butterworth', slope: 12 });
    expect(filterShape(21, false)).toEqual({ filter: 'butterworth', slope: 24 });
  });
});
