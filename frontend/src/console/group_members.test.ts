import { describe, expect, it } from 'vitest';
import { decodeMembers, groupMembers, memberColumns, membersMessage, NO_MEMBERS, toggleMember } from './group_members';

describe('group members', () => {
  it('reads the membership words of the common layout', () => {
    // Inputs 1 and 17, the digital input, FX 2, aux 1 and 5, main L.
    expect(decodeMembers([1, 0x1b01, 17, 0], false)).toEqual({
      inputs: [1, 17],
      digi: true,
      effects: [2],
      auxiliaries: [1, 5],
      main_left: true,
      main_right: false,
    });
  });

  it('reads the membership words of the 32-channel layout', () => {
    // Input 32, the digital input, FX 4, aux 10, 11 and 14, main R.
    expect(decodeMembers([0, 32768, 0x8023, 137], true)).toEqual({
      inputs: [32],
      digi: true,
      effects: [4],
      auxiliaries: [10, 11, 14],
      main_left: false,
      main_right: true,
    });
  });

  it('reads a phantom group from its input words', () => {
    expect(groupMembers('phantom_group', { inputs: 0b101, inputs_high: 0b10 }, false).inputs).toEqual([1, 3, 18]);
  });

  it('switches one member and keeps the lists sorted', () => {
    const on = toggleMember(toggleMember(NO_MEMBERS, 'inputs', 5), 'inputs', 2);
    expect(on.inputs).toEqual([2, 5]);
    expect(toggleMember(on, 'inputs', 5).inputs).toEqual([2]);
    expect(toggleMember(on, 'digi').digi).toBe(true);
  });

  it('sends mains only for mute groups and inputs only for phantom groups', () => {
    const members = { ...NO_MEMBERS, inputs: [3], main_left: true };
    expect(membersMessage('dca', 2, members)).toEqual({ type: 'members', entity: 'dca', index: 2, inputs: [3], digi: false, effects: [], auxiliaries: [] });
    expect(membersMessage('mute_group', 1, members)).toMatchObject({ main_left: true, main_right: false });
    expect(membersMessage('phantom_group', 4, members)).toEqual({ type: 'members', entity: 'phantom_group', index: 4, inputs: [3] });
  });

  it('lays out the grid per kind', () => {
    const counts = { input_count: 16, effect_count: 2, auxiliary_count: 8 };
    expect(memberColumns('dca', counts)).toHaveLength(16 + 1 + 2 + 8);
    expect(memberColumns('mute_group', counts).slice(-2).map((c) => c.label)).toEqual(['L', 'R']);
    expect(memberColumns('phantom_group', counts).every((c) => c.kind === 'inputs')).toBe(true);
  });
});
