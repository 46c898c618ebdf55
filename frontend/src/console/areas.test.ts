import { describe, expect, it } from 'vitest';
import { visibleAreas } from './areas';

describe('console areas', () => {
  it('shows media and the generator on the 16/20/24-channel models only', () => {
    const common = visibleAreas({ model_profile: { is_32: false }, generator: { enabled: false } }).map((a) => a.id);
    expect(common).toEqual(['effects', 'groups', 'routing', 'media', 'generator', 'scenes', 'shows', 'lan']);
    const big = visibleAreas({ model_profile: { is_32: true }, generator: { unsupported: true } }).map((a) => a.id);
    expect(big).toEqual(['effects', 'groups', 'routing', 'scenes', 'shows', 'lan']);
    expect(visibleAreas(null)).toEqual([]);
  });
});
