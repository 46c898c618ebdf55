// The frequency response of a strip's or bus's EQ, computed from its bands and filters as
// analog second-order sections evaluated on the jω axis: cheap enough to redraw on every
// pointer move, and exact at the points an engineer reads (a bell's centre, a shelf's
// corner, a filter's cut-off).

export interface Band {
  kind: number;
  frequency: number;
  gain: number;
  q: number;
}

export type BandField = 'gain' | 'frequency';

export interface FilterState {
  on: boolean;
  frequency: number;
  filter: string; // "butterworth", "bessel" or "linkwitz_riley"
  slope: number; // 12 or 24 dB per octave
}

export interface EqState {
  on: boolean;
  bands: Band[];
  hpf?: FilterState;
  lpf?: FilterState;
}

// Band type codes as the console stores them: 1 a low shelf, 2 a high shelf, anything else
// (0, and 7 for the graphic bands) a bell.
export const BAND_BELL = 0;
export const BAND_LOW_SHELF = 1;
export const BAND_HIGH_SHELF = 2;

export const BAND_KINDS: ReadonlyArray<{ code: number; label: string }> = [
  { code: BAND_BELL, label: 'Sino' },
  { code: BAND_LOW_SHELF, label: 'Prateleira grave' },
  { code: BAND_HIGH_SHELF, label: 'Prateleira aguda' },
];

export const MIN_HZ = 20;
export const MAX_HZ = 20000;

// |H(jw)|² of (b2 s² + b1 s + b0) / (a2 s² + a1 s + a0) at s = jw.
function squaredMagnitude(b2: number, b1: number, b0: number, a2: number, a1: number, a0: number, w: number): number {
  const w2 = w * w;
  const nr = b0 - b2 * w2;
  const ni = b1 * w;
  const dr = a0 - a2 * w2;
  const di = a1 * w;
  return (nr * nr + ni * ni) / (dr * dr + di * di);
}

const toDb = (squared: number) => 10 * Math.log10(squared);

// One band's gain in dB at a frequency.
export function bandDb(band: Band, hz: number): number {
  if (!(band.frequency > 0) || !(band.q > 0) || band.gain === 0) return 0;
  const w = hz / band.frequency;
  const a = Math.pow(10, band.gain / 40);
  const q = band.q;
  switch (band.kind) {
    case BAND_LOW_SHELF: {
      const k = Math.sqrt(a) / q;
      return toDb(a * a * squaredMagnitude(1, k, a, a, k, 1, w));
    }
    case BAND_HIGH_SHELF: {
      const k = Math.sqrt(a) / q;
      return toDb(a * a * squaredMagnitude(a, k, 1, 1, k, a, w));
    }
    default:
      return toDb(squaredMagnitude(1, a / q, 1, 1, 1 / (a * q), 1, w));
  }
}

// Second-order sections of each filter shape, as (Q, natural frequency over cut-off) for a
// low-pass; a high-pass uses the same Qs at the inverse frequency ratio.
const SECTIONS: Record<string, Record<number, ReadonlyArray<readonly [number, number]>>> = {
  butterworth: { 12: [[Math.SQRT1_2, 1]], 24: [[0.5411961, 1], [1.3065630, 1]] },
  linkwitz_riley: { 12: [[0.5, 1]], 24: [[Math.SQRT1_2, 1], [Math.SQRT1_2, 1]] },
  // Normalised so that the response is 3 dB down at the cut-off.
  bessel: { 12: [[0.5773503, 1.2720196]], 24: [[0.5219346, 1.4301716], [0.8055383, 1.6033575]] },
};

export function filterDb(filter: FilterState, hz: number, highPass: boolean): number {
  if (!filter.on || !(filter.frequency > 0)) return 0;
  const sections = (SECTIONS[filter.filter] ?? SECTIONS.butterworth)[filter.slope === 24 ? 24 : 12];
  let squared = 1;
  for (const [q, ratio] of sections) {
    if (highPass) squared *= squaredMagnitude(1, 0, 0, 1, 1 / q, 1, (hz * ratio) / filter.frequency);
    else squared *= squaredMagnitude(0, 0, 1, 1, 1 / q, 1, hz / (filter.frequency * ratio));
  }
  return toDb(squared);
}

// The whole EQ's gain at a frequency; an EQ switched off passes its filters only.
export function responseDb(eq: EqState, hz: number): number {
  let db = 0;
  if (eq.on) for (const band of eq.bands) db += bandDb(band, hz);
  if (eq.hpf) db += filterDb(eq.hpf, hz, true);
  if (eq.lpf) db += filterDb(eq.lpf, hz, false);
  return db;
}

// Log-spaced frequencies across the audible range, for drawing.
export function curveFrequencies(count: number): Float64Array {
  const out = new Float64Array(count);
  const span = Math.log(MAX_HZ / MIN_HZ);
  for (let i = 0; i < count; ++i) out[i] = MIN_HZ * Math.exp((span * i) / (count - 1));
  return out;
}

// Horizontal position 0..1 of a frequency on the log axis, and back.
export function hzToX(hz: number): number {
  return Math.log(Math.max(MIN_HZ, Math.min(MAX_HZ, hz)) / MIN_HZ) / Math.log(MAX_HZ / MIN_HZ);
}

export function xToHz(x: number): number {
  return MIN_HZ * Math.pow(MAX_HZ / MIN_HZ, Math.max(0, Math.min(1, x)));
}

// A dragged frequency, kept to what a band accepts and to three significant digits.
export function roundHz(hz: number): number {
  const clamped = Math.max(19.7, Math.min(MAX_HZ, hz));
  if (clamped < 100) return Math.round(clamped * 10) / 10;
  const step = clamped < 1000 ? 1 : clamped < 10000 ? 10 : 100;
  return Math.round(clamped / step) * step;
}

// The EQ object of the state document, in the shape the curve takes.
export function eqFromState(eq: Record<string, any> | undefined, bandCount: number): EqState {
  const bands: Band[] = [];
  for (let i = 0; i < bandCount; ++i) {
    const b = eq?.bands?.[i] ?? {};
    bands.push({ kind: Number(b.kind ?? 0), frequency: Number(b.frequency ?? 0), gain: Number(b.gain ?? 0), q: Number(b.q ?? 1.4) });
  }
  const filter = (prefix: 'hpf' | 'lpf'): FilterState => ({
    on: Boolean(eq?.[`${prefix}_on`]),
    frequency: Number(eq?.[prefix] ?? 0),
    filter: String(eq?.[`${prefix}_filter`] ?? 'butterworth'),
    slope: Number(eq?.[`${prefix}_slope`] ?? 12),
  });
  return { on: Boolean(eq?.on), bands, hpf: filter('hpf'), lpf: filter('lpf') };
}

// Name and slope of a filter shape word, as the state document decodes them: the low-pass
// word holds the shape code plus one.
export function filterShape(raw: number, highPass: boolean): { filter: string; slope: number } {
  const code = highPass ? raw : raw - 1;
  const slope = code >= 20 ? 24 : 12;
  const filter = code === 10 || code === 22 ? 'bessel' : code === 12 || code === 24 ? 'linkwitz_riley' : 'butterworth';
  return { filter, slope };
}
