import { describe, expect, it } from 'vitest';
import { clampDb, dbToPosition, formatDb, OFF_DB, positionToDb, snapDb, spokenDb, stepDb } from './db_scale';

describe('fader scale', () => {
  it.each([
    [OFF_DB, 0],
    [-60, 0.05],
    [-10, 0.56],
    [0, 0.76],
    [10, 1],
    [-7.5, 0.61],
  ])('%s dB sits at %s of the travel', (db, position) => {
    expect(dbToPosition(db)).toBeCloseTo(position, 6);
    expect(positionToDb(position)).toBeCloseTo(db, 6);
  });

  it('keeps off at the bottom and stops at +10 dB', () => {
    expect(dbToPosition(-99.9)).toBe(0);
    expect(dbToPosition(-120)).toBe(0);
    expect(dbToPosition(25)).toBe(1);
    expect(positionToDb(-0.2)).toBe(OFF_DB);
    expect(positionToDb(1.5)).toBe(10);
    expect(clampDb(Number.NaN)).toBe(OFF_DB);
  });

  it('is monotonic over the whole travel', () => {
    let previous = -Infinity;
    for (let p = 0; p <= 1.0001; p += 0.01) {
      const db = positionToDb(p);
      expect(db).toBeGreaterThan(previous);
      previous = db;
    }
  });

  it.each([
    [-10.2, 0.5, -10],
    [-10.3, 0.5, -10.5],
    [-10.26, 0.1, -10.3],
    [-99.95, 0.5, OFF_DB],
    [10.4, 0.5, 10],
  ])('snaps %s dB to a %s dB step as %s', (db, step, snapped) => {
    expect(snapDb(db, step)).toBe(snapped);
  });

  it.each([
    [0, 0.5, 0.5],
    [0, -0.1, -0.1],
    [-10, -0.5, -10.5],
    [9.8, 0.5, 10],
    [OFF_DB, 0.5, -90],
    [OFF_DB, -0.5, OFF_DB],
    [-90, -0.5, OFF_DB],
  ])('an arrow step from %s dB by %s gives %s dB', (db, delta, next) => {
    expect(stepDb(db, delta)).toBe(next);
  });

  it('writes values for the eye and for assistive technology', () => {
    expect(formatDb(-10)).toBe('−10,0');
    expect(formatDb(3)).toBe('+3,0');
    expect(formatDb(OFF_DB)).toBe('−∞');
    expect(spokenDb(-10.5)).toBe('-10,5 dB');
    expect(spokenDb(OFF_DB)).toBe('desligado');
  });
});
