// The bank of strips of a console model, built from the state's model profile.
import type { Entity, Target } from './messages';

export interface ModelProfile {
  key: string;
  label: string;
  input_count: number;
  strip_count: number;
  channel_numbers: number[];
  auxiliary_count: number;
  dca_count: number;
  effect_count: number;
  stereo_pairs: [number, number][];
  object_indices: Record<string, number[]>;
  is_32: boolean;
  input_patch_count?: number;
  output_patch_count?: number;
  recorder_channel_count?: number;
}

export type Section = 'inputs' | 'digital' | 'fx_returns' | 'auxiliaries' | 'dcas' | 'masters';

export type MeterSource =
  | { kind: 'input'; strip: number; stereo: boolean }
  | { kind: 'digital' }
  | { kind: 'fx'; index: number }
  | { kind: 'aux'; index: number }
  | { kind: 'master'; side: 0 | 1 }
  | { kind: 'none' };

export interface StripInfo extends Target {
  id: string;
  section: Section;
  label: string; // short number label shown on the strip ("3", "17-18", "FX1")
  objectIndex: number | null;
  defaultName: string;
  stereo: boolean;
  hasMute: boolean;
  hasSolo: boolean;
  hasPan: boolean;
  hasSends: boolean;
  hasEnable: boolean;
  meter: MeterSource;
}

function strip(section: Section, entity: Entity, index: number, partial: Partial<StripInfo>): StripInfo {
  return {
    id: `${entity}:${index}`,
    section,
    entity,
    index,
    label: String(index),
    objectIndex: null,
    defaultName: '',
    stereo: false,
    hasMute: true,
    hasSolo: true,
    hasPan: false,
    hasSends: false,
    hasEnable: false,
    meter: { kind: 'none' },
    ...partial,
  };
}

export function buildStrips(profile: ModelProfile): StripInfo[] {
  const groups = profile.object_indices ?? {};
  const strips: StripInfo[] = [];
  profile.channel_numbers.forEach((channel, i) => {
    const pair = profile.stereo_pairs.find(([first]) => first === channel);
    strips.push(
      strip('inputs', 'input', i + 1, {
        label: pair ? `${pair[0]}-${pair[1]}` : String(channel),
        objectIndex: channel - 1,
        defaultName: pair ? `St ${pair[0]}-${pair[1]}` : `Ch ${channel}`,
        stereo: Boolean(pair),
        hasPan: true,
        hasSends: true,
        meter: { kind: 'input', strip: i + 1, stereo: Boolean(pair) },
      }),
    );
  });
  strips.push(
    strip('digital', 'digital', 1, {
      label: 'USB',
      objectIndex: groups.digital?.[0] ?? null,
      defaultName: 'Digital',
      stereo: true,
      hasPan: true,
      hasSends: true,
      meter: { kind: 'digital' },
    }),
  );
  for (let e = 1; e <= profile.effect_count; ++e) {
    strips.push(
      strip('fx_returns', 'fx_return', e, {
        label: `FX${e}`,
        objectIndex: groups.fx?.[e - 1] ?? null,
        defaultName: `FX ${e}`,
        hasSends: true,
        meter: { kind: 'fx', index: e - 1 },
      }),
    );
  }
  for (let a = 1; a <= profile.auxiliary_count; ++a) {
    strips.push(
      strip('auxiliaries', 'aux', a, {
        label: `AUX${a}`,
        objectIndex: groups.aux?.[a - 1] ?? null,
        defaultName: `Aux ${a}`,
        hasSolo: false,
        meter: { kind: 'aux', index: a - 1 },
      }),
    );
  }
  for (let d = 1; d <= profile.dca_count; ++d) {
    strips.push(
      strip('dcas', 'dca', d, {
        label: `DCA${d}`,
        objectIndex: groups.dca?.[d - 1] ?? null,
        defaultName: `DCA ${d}`,
        hasMute: false,
        hasSolo: false,
        hasEnable: true,
      }),
    );
  }
  (['master_l', 'master_r'] as const).forEach((entity, side) => {
    strips.push(
      strip('masters', entity, 1, {
        id: entity,
        label: side === 0 ? 'L' : 'R',
        objectIndex: groups.masters?.[side] ?? null,
        defaultName: side === 0 ? 'Main L' : 'Main R',
        meter: { kind: 'master', side: side as 0 | 1 },
      }),
    );
  });
  return strips;
}

export type { StateDocument } from './state_document';

// What the pages read of a model before its state arrived: nothing to draw.
export const NO_PROFILE: ModelProfile = {
  key: '',
  label: '',
  input_count: 0,
  strip_count: 0,
  channel_numbers: [],
  auxiliary_count: 0,
  dca_count: 0,
  effect_count: 0,
  stereo_pairs: [],
  object_indices: {},
  is_32: false,
};
import type { StateDocument, StripState } from './state_document';

// The strip's object in the state document.
export function stripState(doc: StateDocument | null, target: Target): StripState | undefined {
  if (!doc) return undefined;
  switch (target.entity) {
    case 'input':
      return doc.inputs?.[target.index - 1];
    case 'digital':
      return doc.digital;
    case 'fx_return':
      return doc.fx_returns?.[target.index - 1];
    case 'aux':
      return doc.auxiliaries?.[target.index - 1];
    case 'dca':
      return doc.dcas?.[target.index - 1];
    case 'master_l':
      return doc.masters?.[0];
    case 'master_r':
      return doc.masters?.[1];
  }
}

export { valueAt } from './control_key';

export function stripName(names: Record<string, string>, info: StripInfo): string {
  const name = info.objectIndex === null ? '' : (names[String(info.objectIndex)] ?? '').trim();
  return name || info.defaultName;
}

export function stripColour(doc: StateDocument | null, info: StripInfo): number | null {
  if (!doc || info.objectIndex === null) return null;
  const colour = doc.object_colors?.[info.objectIndex];
  return typeof colour === 'number' ? colour : null;
}

// Console colours 0 to 12.
export const COLOURS: ReadonlyArray<string> = [
  '#596273', '#e0443e', '#f08a24', '#f2c230', '#5cbf4a', '#2fb5a6', '#3b8fe0',
  '#6a5ae0', '#c054d6', '#e05a9c', '#a47c52', '#d9dde3', '#9bd14f',
];

export function colourCss(colour: number | null): string {
  return colour !== null && colour >= 0 && colour < COLOURS.length ? COLOURS[colour] : COLOURS[0];
}
