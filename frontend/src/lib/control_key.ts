// The key of a control: where its optimistic value and its answer are kept, and where its
// value lies in the state document. Made only here, and read back by one resolver.
import type { StateDocument } from './strips';
import type { Entity, Target } from './messages';

declare const KEY: unique symbol;
export type ControlKey = string & { readonly [KEY]: true };

// A value of a strip's object, by a dotted path ("fader", "eq.bands.1.gain", "aux.2").
export function stripKey(target: Target, path: string): ControlKey {
  return `${target.entity}:${target.index}:${path}` as ControlKey;
}

// A value at the document's top level, by a dotted path ("generator.level", "input_patch").
export function documentKey(path: string): ControlKey {
  return `doc:${path}` as ControlKey;
}

// A control whose value the state does not hold as one piece (a pair of effect parameters,
// a group's members) or holds nowhere (an action): the state takes it back only after the
// console had time to echo it.
export function ownKey(name: string): ControlKey {
  return `own:${name}` as ControlKey;
}

// A value inside an object, by a dotted path.
export function valueAt(value: unknown, path: string): any {
  return path.split('.').reduce<any>((v, part) => v?.[part], value);
}

const STRIP_SECTIONS: Record<Entity, (doc: StateDocument, index: number) => unknown> = {
  input: (doc, i) => doc.inputs?.[i - 1],
  digital: (doc) => doc.digital,
  fx_return: (doc, i) => doc.fx_returns?.[i - 1],
  aux: (doc, i) => doc.auxiliaries?.[i - 1],
  dca: (doc, i) => doc.dcas?.[i - 1],
  master_l: (doc) => doc.masters?.[0],
  master_r: (doc) => doc.masters?.[1],
};

// The state's value for a key; undefined for a key of the state's own kind.
export function resolveKey(doc: StateDocument | null, key: ControlKey): unknown {
  if (!doc) return undefined;
  const [scope, ...rest] = key.split(':');
  if (scope === 'doc') return valueAt(doc, rest.join(':'));
  if (scope === 'own') return undefined;
  const section = STRIP_SECTIONS[scope as Entity];
  if (!section || rest.length < 2) return undefined;
  return valueAt(section(doc, Number(rest[0])), rest.slice(1).join(':'));
}
