// Starting points for an EQ, sent whole with `eq_preset`: four bands for a channel, the
// seven parametric bands for a bus (its graphic bands stay as they are).
import { BAND_BELL as B, BAND_HIGH_SHELF as HS, BAND_LOW_SHELF as LS } from './eq_curve';
import type { PresetBand } from './detail_messages';

export interface EqPreset {
  name: string;
  bands: PresetBand[];
  // High-pass frequency, or null to switch it off; absent leaves it as it is.
  hpf?: number | null;
}

const band = (kind: number, frequency: number, gain: number, q: number): PresetBand => ({ kind, frequency, gain, q });

export const STRIP_PRESETS: ReadonlyArray<EqPreset> = [
  { name: 'Plano', bands: [band(LS, 90, 0, 0.7), band(B, 400, 0, 1.4), band(B, 2500, 0, 1.4), band(HS, 10000, 0, 0.7)], hpf: null },
  { name: 'Voz', bands: [band(LS, 120, -2, 0.7), band(B, 350, -3, 1.4), band(B, 3000, 3, 1.2), band(HS, 10000, 2, 0.7)], hpf: 100 },
  { name: 'Bumbo', bands: [band(B, 60, 4, 1.2), band(B, 350, -6, 1.6), band(B, 3500, 4, 1.4), band(HS, 9000, -2, 0.7)], hpf: 30 },
  { name: 'Violão', bands: [band(LS, 100, -3, 0.7), band(B, 250, -2, 1.4), band(B, 2500, 2, 1.2), band(HS, 8000, 2, 0.7)], hpf: 80 },
  { name: 'Baixo', bands: [band(B, 80, 3, 1.0), band(B, 250, -3, 1.4), band(B, 800, 2, 1.4), band(HS, 5000, -3, 0.7)], hpf: 35 },
];

export const BUS_PRESETS: ReadonlyArray<EqPreset> = [
  {
    name: 'Plano',
    bands: [80, 200, 500, 1200, 3000, 6000, 12000].map((hz, i) => band(i === 0 ? LS : i === 6 ? HS : B, hz, 0, i === 0 || i === 6 ? 0.7 : 1.4)),
  },
  {
    name: 'Monitor de palco',
    bands: [band(LS, 80, -3, 0.7), band(B, 250, -3, 1.4), band(B, 500, -1, 1.4), band(B, 1200, 0, 1.4), band(B, 2500, -2, 2.0), band(B, 6000, 1, 1.4), band(HS, 12000, 0, 0.7)],
  },
  {
    name: 'PA',
    bands: [band(LS, 60, 2, 0.7), band(B, 200, -1, 1.4), band(B, 500, 0, 1.4), band(B, 1200, 0, 1.4), band(B, 3000, -1, 1.4), band(B, 6000, 0, 1.4), band(HS, 12000, 1, 0.7)],
  },
];
