import { describe, expect, it } from 'vitest';
import { DoubleTapDetector, isDoubleTap, type Touch } from './double_tap';

const tap = (downAt: number, upAt: number, x = 100, y = 200, travel = 0): Touch => ({ downAt, upAt, x, y, travel });

describe('double tap', () => {
  it.each<[string, Touch | null, Touch, boolean]>([
    ['two still taps close in time and place', tap(0, 80), tap(200, 260), true],
    ['the second lands 300 ms after the first lifted', tap(0, 80), tap(380, 440), true],
    ['the second lands too late', tap(0, 80), tap(381, 440), false],
    ['no first touch', null, tap(0, 60), false],
    ['the first one dragged', tap(0, 80, 100, 200, 30), tap(150, 220), false],
    ['the second one dragged', tap(0, 80), tap(150, 220, 100, 200, 7), false],
    ['both moved within the slop', tap(0, 80, 100, 200, 6), tap(150, 220, 102, 203, 5), true],
    ['the first finger rested too long', tap(0, 351), tap(400, 450), false],
    ['the second finger rested too long', tap(0, 80), tap(150, 501), false],
    ['the second landed far from the first', tap(0, 80, 100, 200), tap(150, 220, 100, 225), false],
    ['the second landed 24 px away', tap(0, 80, 100, 200), tap(150, 220, 100, 224), true],
    ['two quick nudges of a fader', tap(0, 120, 100, 400, 40), tap(180, 300, 100, 360, 40), false],
  ])('%s', (_name, first, second, expected) => {
    expect(isDoubleTap(first, second)).toBe(expected);
  });

  it('reports the lift that completes a double tap, once', () => {
    let now = 0;
    const detector = new DoubleTapDetector(() => now);
    const press = (id: number, at: number, length: number, moveTo?: number) => {
      now = at;
      detector.down(id, 50, 50);
      if (moveTo !== undefined) detector.move(id, 50, moveTo);
      now = at + length;
      return detector.up(id);
    };
    expect(press(1, 0, 60)).toBe(false);
    expect(press(2, 150, 60)).toBe(true);
    // A third tap starts a new pair.
    expect(press(3, 300, 60)).toBe(false);
    // A drag followed by a tap is not a double tap, nor is a tap followed by a drag.
    expect(press(4, 2000, 60, 90)).toBe(false);
    expect(press(5, 2100, 60)).toBe(false);
    expect(press(6, 2200, 60, 90)).toBe(false);
    // Another pointer's lift does not end this one's tap.
    now = 5000;
    detector.down(7, 50, 50);
    expect(detector.up(8)).toBe(false);
    now = 5050;
    expect(detector.up(7)).toBe(false);
    // A second finger spoils the pair.
    expect(press(9, 6000, 50)).toBe(false);
    now = 6100;
    detector.down(10, 50, 50);
    detector.spoil();
    now = 6150;
    expect(detector.up(10)).toBe(false);
  });
});
