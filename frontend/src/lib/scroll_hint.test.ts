import { describe, expect, it } from 'vitest';
import { hiddenSides } from './scroll_hint';

describe('hidden sides of a sideways-scrolling box', () => {
  it.each([
    ['content that fits', 0, 300, 300, { left: false, right: false }],
    ['at the start', 0, 900, 300, { left: false, right: true }],
    ['in the middle', 250, 900, 300, { left: true, right: true }],
    ['at the end', 600, 900, 300, { left: true, right: false }],
    ['a fraction of a pixel from the end', 599.5, 900, 300, { left: true, right: false }],
    ['a fraction of a pixel from the start', 0.5, 900, 300, { left: false, right: true }],
  ])('%s', (_, scrollLeft, scrollWidth, clientWidth, sides) => {
    expect(hiddenSides(scrollLeft, scrollWidth, clientWidth)).toEqual(sides);
  });
});
