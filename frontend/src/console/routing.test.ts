import { describe, expect, it } from 'vitest';
import { cellOn, patchInput, patchOutput, range, route } from './routing';

describe('routing matrices', () => {
  it('lights the cell of each row’s column', () => {
    const patch = [3, 0, 1];
    expect(cellOn(patch, 1, 3)).toBe(true);
    expect(cellOn(patch, 1, 1)).toBe(false);
    expect(cellOn(patch, 2, 0)).toBe(true); // 0 is no column: the matrix has none
    expect(range(3).filter((c) => cellOn(patch, 3, c))).toEqual([1]);
  });

  it('moves a hardware input away from the channel that had it', () => {
    expect(patchInput([3, 0, 0, 0, 0], 5, 3)).toEqual([0, 0, 0, 0, 3]);
    expect(patchInput([1, 2, 3], 2, 2)).toEqual([1, 2, 3]);
  });

  it('moves an output to the aux patched to it', () => {
    expect(patchOutput([5, 1, 0], 3, 5)).toEqual([0, 1, 5]);
  });

  it('changes one record route only: a source may feed several tracks', () => {
    expect(route([1, 2, 3], 2, 1)).toEqual([1, 1, 3]);
  });
});
