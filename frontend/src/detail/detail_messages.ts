// The command messages of the strip and bus detail pages, and the keys under which their
// optimistic values and refusals are kept. A key is "<entity>:<index>:<path>", the path
// naming the value in the strip's state object ("eq.bands.1.gain").
import type { CommandMessage, Target } from '../lib/messages';
import { stripKey, type ControlKey } from '../lib/control_key';

export type Bus = `AUX${number}` | `FX${number}` | 'L' | 'R';

export function detailKey(target: Target, path: string): ControlKey {
  return stripKey(target, path);
}

const strip = (type: string, target: Target, fields: Record<string, unknown>): CommandMessage => ({
  type,
  entity: target.entity,
  index: target.index,
  ...fields,
});

export const controlCommand = (target: Target, action: string, value: unknown) => strip('control', target, { action, value });

export const dynamicsCommand = (target: Target, section: 'gate' | 'comp', action: string, value: unknown) =>
  strip('dynamics', target, { section, action, value });

// band: 1 to 4 on a strip, 1 to 22 on an output bus (8 to 22 the graphic bands).
export const eqCommand = (target: Target, band: number, action: 'gain' | 'q' | 'frequency' | 'kind', value: number) =>
  strip('eq', target, { band, action, value });

export interface PresetBand {
  kind: number;
  frequency: number;
  gain: number;
  q: number;
}

export function eqPresetCommand(target: Target, bands: PresetBand[], hpf?: number | null, lpf?: number | null): CommandMessage {
  const message = strip('eq_preset', target, { bands });
  if (hpf !== undefined) message.hpf = hpf;
  if (lpf !== undefined) message.lpf = lpf;
  return message;
}

export const sendCommand = (target: Target, bus: Bus, db: number) => strip('send', target, { bus, value: db });

export const sendPreCommand = (target: Target, bus: Bus, pre: boolean) => strip('send_pre', target, { bus, value: pre });

// Names and colours carry the strip too, so that the service renames or colours a linked
// partner as well.
export const nameCommand = (target: Target, objectIndex: number, name: string) =>
  strip('object_name', target, { object_index: objectIndex, value: name });

export const colourCommand = (target: Target, objectIndex: number, colour: number) =>
  strip('object_color', target, { object_index: objectIndex, value: colour });

export const inputLinkCommand = (channel: number, linked: boolean): CommandMessage => ({ type: 'input_link', index: channel, value: linked });

export const auxLinkCommand = (aux: number, linked: boolean): CommandMessage => ({ type: 'aux_link', index: aux, value: linked });

export const masterLinkCommand = (linked: boolean): CommandMessage => ({ type: 'master_link', value: linked });

export type CopyKind = 'input' | 'aux' | 'fx_return' | 'master';

export const copyManyCommand = (kind: CopyKind, source: number, targets: number[], includePhantom: boolean): CommandMessage => ({
  type: 'copy_many',
  entity: kind,
  source,
  targets,
  include_phantom: includePhantom,
});

// High-pass and low-pass shape words: the high-pass word holds the code, the low-pass word
// the code plus one.
export const FILTER_SHAPES: ReadonlyArray<{ code: number; label: string }> = [
  { code: 8, label: 'Butterworth 12 dB' },
  { code: 10, label: 'Bessel 12 dB' },
  { code: 12, label: 'Linkwitz-Riley 12 dB' },
  { code: 20, label: 'Butterworth 24 dB' },
  { code: 22, label: 'Bessel 24 dB' },
  { code: 24, label: 'Linkwitz-Riley 24 dB' },
];

// The gate's decay multipliers the console accepts.
export const GATE_DECAYS: ReadonlyArray<number> = [2, 4, 8, 16, 32];
