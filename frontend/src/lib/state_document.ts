// The state document as the page reads it: the members it uses, each with its type. Values
// the page only passes through keep the document's own shape (`extra`).
import type { ModelProfile } from './strips';

// One strip's object: an input, the digital input, an FX return, an aux or main bus, a DCA.
export interface StripState {
  fader?: number;
  mute?: boolean;
  solo?: boolean;
  pan?: number;
  enabled?: boolean;
  linked?: boolean;
  link_pair?: number | boolean;
  aux?: number[];
  aux_pre?: boolean[];
  main?: number[];
  main_pre?: boolean[];
  [member: string]: unknown;
}

export interface GroupState {
  active?: boolean;
  enabled?: boolean;
  [member: string]: unknown;
}

export interface GeneratorState {
  enabled?: boolean;
  mode?: number;
  frequency?: number;
  level?: number;
  destinations?: boolean[];
}

export interface EffectState {
  algorithm?: number;
  parameter1?: number;
  parameter2?: number;
}

export interface StateDocument {
  type?: string;
  version?: number;
  control_revision?: number;
  model_profile?: ModelProfile;
  active_scene?: number;
  inputs?: StripState[];
  digital?: StripState;
  fx_returns?: StripState[];
  auxiliaries?: StripState[];
  dcas?: StripState[];
  masters?: StripState[];
  mute_groups?: GroupState[];
  phantom_groups?: GroupState[];
  object_colors?: number[];
  input_links?: number;
  aux_links?: number;
  master_link?: boolean;
  generator?: GeneratorState;
  effects?: EffectState[];
  input_patch?: number[];
  output_patch?: number[];
  record_in?: number[];
  record_out?: number[];
  [member: string]: unknown;
}
