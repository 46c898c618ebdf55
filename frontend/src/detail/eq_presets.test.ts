import { describe, expect, it } from 'vitest';
import { BUS_PRESETS, STRIP_PRESETS } from './eq_presets';

describe('EQ presets', () => {
  it('have the band count the service asks of each kind and values a band takes', () => {
    for (const [presets, count] of [[STRIP_PRESETS, 4], [BUS_PRESETS, 7]] as const) {
      expect(new Set(presets.map((p) => p.name)).size).toBe(presets.length);
      for (const preset of presets) {
        expect(preset.bands).toHaveLength(count);
        for (const band of preset.bands) {
          expect(band.frequency).toBeGreaterThanOrEqual(19.7);
          expect(band.frequency).toBeLessThanOrEqual(20000);
          expect(Math.abs(band.gain)).toBeLessThanOrEqual(50);
          expect(band.q).toBeGreaterThanOrEqual(0.6);
          expect(band.q).toBeLessThanOrEqual(28.08);
        }
        if (preset.hpf != null) expect(preset.hpf).toBeLessThanOrEqual(2000);
      }
    }
  });
});
