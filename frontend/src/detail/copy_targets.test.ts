import { describe, expect, it } from 'vitest';
import { buildStrips, type ModelProfile } from '../lib/strips';
import { copyKind, copyNumber } from './copy_targets';

const krovel20: ModelProfile = {
  key: 'krovel20',
  label: 'Krovel 20',
  input_count: 20,
  strip_count: 18,
  channel_numbers: [...Array.from({ length: 17 }, (_, i) => i + 1), 19],
  auxiliary_count: 8,
  dca_count: 4,
  effect_count: 2,
  stereo_pairs: [[17, 18], [19, 20]],
  object_indices: { aux: [24, 25, 26, 27, 28, 29, 30, 31], masters: [40, 41] },
  is_32: false,
};

describe('copy targets', () => {
  const strips = buildStrips(krovel20);
  const find = (id: string) => strips.find((s) => s.id === id)!;

  it('names inputs by console channel and the mains as 1 and 2', () => {
    expect(copyNumber(find('input:18'), krovel20)).toBe(19);
    expect(copyNumber(find('input:3'), krovel20)).toBe(3);
    expect(copyNumber(find('master_l'), krovel20)).toBe(1);
    expect(copyNumber(find('master_r'), krovel20)).toBe(2);
    expect(copyNumber(find('aux:5'), krovel20)).toBe(5);
  });

  it('has a copy kind for every strip but the digital input and the DCAs', () => {
    expect(copyKind(find('input:1'))).toBe('input');
    expect(copyKind(find('fx_return:2'))).toBe('fx_return');
    expect(copyKind(find('master_r'))).toBe('master');
    expect(copyKind(find('digital:1'))).toBeNull();
    expect(copyKind(find('dca:1'))).toBeNull();
  });
});
