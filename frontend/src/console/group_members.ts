// Members of DCAs, mute groups and phantom groups: the state's membership words read back
// into lists, and the lists the `members` command takes.

export type GroupKind = 'dca' | 'mute_group' | 'phantom_group';

export interface Members {
  inputs: number[];
  digi: boolean;
  effects: number[];
  auxiliaries: number[];
  main_left: boolean;
  main_right: boolean;
}

export type MemberKind = 'inputs' | 'digi' | 'effects' | 'auxiliaries' | 'main_left' | 'main_right';

export const NO_MEMBERS: Members = { inputs: [], digi: false, effects: [], auxiliaries: [], main_left: false, main_right: false };

function bits(word: number, count: number, firstBit: number, firstNumber: number): number[] {
  const out: number[] = [];
  for (let k = 0; k < count; ++k) if (word & (1 << (firstBit + k))) out.push(firstNumber + k);
  return out;
}

// The four membership words of a DCA or mute group, in either console layout.
export function decodeMembers(words: number[], is32: boolean): Members {
  const [w0 = 0, w1 = 0, w2 = 0, w3 = 0] = words;
  if (is32) {
    return {
      inputs: [...bits(w0, 16, 0, 1), ...bits(w1, 16, 0, 17)],
      digi: (w2 & 0x3) !== 0,
      effects: bits(w2, 4, 2, 1),
      auxiliaries: [...bits(w2, 10, 6, 1), ...bits(w3, 4, 0, 11)],
      main_left: (w3 & 0x40) !== 0,
      main_right: (w3 & 0x80) !== 0,
    };
  }
  return {
    inputs: [...bits(w0, 16, 0, 1), ...bits(w1, 8, 0, 17)],
    digi: (w1 & 0x300) !== 0,
    effects: bits(w1, 2, 10, 1),
    auxiliaries: [...bits(w1, 4, 12, 1), ...bits(w2, 4, 0, 5)],
    main_left: (w2 & 0x10) !== 0,
    main_right: (w2 & 0x20) !== 0,
  };
}

// A phantom group's channels: bit c - 1 of `inputs`, bit c - 17 of `inputs_high`.
export function phantomMembers(group: { inputs?: number; inputs_high?: number } | undefined): Members {
  return { ...NO_MEMBERS, inputs: [...bits(group?.inputs ?? 0, 16, 0, 1), ...bits(group?.inputs_high ?? 0, 16, 0, 17)] };
}

// The group's members as the state shows them.
export function groupMembers(kind: GroupKind, group: Record<string, any> | undefined, is32: boolean): Members {
  if (kind === 'phantom_group') return phantomMembers(group);
  return decodeMembers(group?.membership_words ?? [], is32);
}

// The member set with one member switched.
export function toggleMember(members: Members, kind: MemberKind, number = 1): Members {
  if (kind === 'digi' || kind === 'main_left' || kind === 'main_right') return { ...members, [kind]: !members[kind] };
  const list = members[kind];
  const next = list.includes(number) ? list.filter((n) => n !== number) : [...list, number].sort((a, b) => a - b);
  return { ...members, [kind]: next };
}

export function isMember(members: Members, kind: MemberKind, number = 1): boolean {
  if (kind === 'digi' || kind === 'main_left' || kind === 'main_right') return members[kind];
  return members[kind].includes(number);
}

// The `members` command replaces the whole set; a phantom group takes only its inputs and a
// DCA has no main members.
export function membersMessage(kind: GroupKind, index: number, members: Members): Record<string, unknown> & { type: string } {
  if (kind === 'phantom_group') return { type: 'members', entity: kind, index, inputs: members.inputs };
  const message: Record<string, unknown> & { type: string } = {
    type: 'members',
    entity: kind,
    index,
    inputs: members.inputs,
    digi: members.digi,
    effects: members.effects,
    auxiliaries: members.auxiliaries,
  };
  if (kind === 'mute_group') {
    message.main_left = members.main_left;
    message.main_right = members.main_right;
  }
  return message;
}

export interface MemberColumn {
  kind: MemberKind;
  number: number;
  label: string;
  title: string;
}

// The columns of a group's member grid, for a console with these counts.
export function memberColumns(
  kind: GroupKind,
  counts: { input_count: number; effect_count: number; auxiliary_count: number },
): MemberColumn[] {
  const columns: MemberColumn[] = [];
  for (let c = 1; c <= counts.input_count; ++c) columns.push({ kind: 'inputs', number: c, label: String(c), title: `Canal ${c}` });
  if (kind === 'phantom_group') return columns;
  columns.push({ kind: 'digi', number: 1, label: 'USB', title: 'Entrada digital' });
  for (let e = 1; e <= counts.effect_count; ++e) columns.push({ kind: 'effects', number: e, label: `FX${e}`, title: `Retorno FX ${e}` });
  for (let a = 1; a <= counts.auxiliary_count; ++a) columns.push({ kind: 'auxiliaries', number: a, label: `A${a}`, title: `Aux ${a}` });
  if (kind === 'mute_group') {
    columns.push({ kind: 'main_left', number: 1, label: 'L', title: 'Main L' });
    columns.push({ kind: 'main_right', number: 1, label: 'R', title: 'Main R' });
  }
  return columns;
}
