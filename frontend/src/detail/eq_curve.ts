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

// One analog second-order section, (b2 s² + b1 s + b0) / (a2 s² + a1 s + a0) with s = jf/f0,
// times a constant (squared) gain.
export interface Section {
  f0: number;
  b2: number;
  b1: number;
  b0: number;
  a2: number;
  a1: number;
  a0: number;
  gain2: number;
}

function squaredMagnitude(section: Section, hz: number): number {
  const w = hz / section.f0;
  const w2 = w * w;
  const nr = section.b0 - section.b2 * w2;
  const ni = section.b1 * w;
  const dr = section.a0 - section.a2 * w2;
  const di = section.a1 * w;
  return (section.gain2 * (nr * nr + ni * ni)) / (dr * dr + di * di);
}

const section = (f0: number, b2: number, b1: number, b0: number, a2: number, a1: number, a0: number, gain2 = 1): Section => ({
  f0, b2, b1, b0, a2, a1, a0, gain2,
});

// The section of one band; none for a band that changes nothing.
export function bandSection(band: Band): Section | null {
  if (!(band.frequency > 0) || !(band.q > 0) || band.gain === 0) return null;
  const a = Math.pow(10, band.gain / 40);
  const q = band.q;
  const k = Math.sqrt(a) / q;
  switch (band.kind) {
    case BAND_LOW_SHELF:
      return section(band.frequency, 1, k, a, a, k, 1, a * a);
    case BAND_HIGH_SHELF:
      return section(band.frequency, a, k, 1, 1, k, a, a * a);
    default:
      return section(band.frequency, 1, a / q, 1, 1, 1 / (a * q), 1);
  }
}

// Second-order sections of each filter shape, as (Q, natural frequency over cut-off) for a
// low-pass; a high-pass uses the same Qs at the inverse frequency ratio.
const SHAPES: Record<string, Record<number, ReadonlyArray<readonly [number, number]>>> = {
  butterworth: { 12: [[Math.SQRT1_2, 1]], 24: [[0.5411961, 1], [1.3065630, 1]] },
  linkwitz_riley: { 12: [[0.5, 1]], 24: [[Math.SQRT1_2, 1], [Math.SQRT1_2, 1]] },
  // Normalised so that the response is 3 dB down at the cut-off.
  bessel: { 12: [[0.5773503, 1.2720196]], 24: [[0.5219346, 1.4301716], [0.8055383, 1.6033575]] },
};

export function filterSections(filter: FilterState, highPass: boolean): Section[] {
  if (!filter.on || !(filter.frequency > 0)) return [];
  const shapes = (SHAPES[filter.filter] ?? SHAPES.butterworth)[filter.slope === 24 ? 24 : 12];
  return shapes.map(([q, ratio]) =>
    highPass ? section(filter.frequency / ratio, 1, 0, 0, 1, 1 / q, 1) : section(filter.frequency * ratio, 0, 0, 1, 1, 1 / q, 1),
  );
}

// Every section of an EQ; an EQ switched off passes its filters only.
export function eqSections(eq: EqState): Section[] {
  const out: Section[] = [];
  if (eq.on) {
    for (const band of eq.bands) {
      const s = bandSection(band);
      if (s) out.push(s);
    }
  }
  if (eq.hpf) out.push(...filterSections(eq.hpf, true));
  if (eq.lpf) out.push(...filterSections(eq.lpf, false));
  return out;
}

export function sectionsDb(sections: ReadonlyArray<Section>, hz: number): number {
  let squared = 1;
  for (const s of sections) squared *= squaredMagnitude(s, hz);
  return 10 * Math.log10(squared);
}

export const bandDb = (band: Band, hz: number): number => {
  const s = bandSection(band);
  return s ? sectionsDb([s], hz) : 0;
};

export const filterDb = (filter: FilterState, hz: number, highPass: boolean): number => sectionsDb(filterSections(filter, highPass), hz);

export const responseDb = (eq: EqState, hz: number): number => sectionsDb(eqSections(eq), hz);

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
