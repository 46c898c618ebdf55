import { describe, expect, it } from 'vitest';
import { buildStrips, stripName, type ModelProfile } from './strips';
import { resolveKey, stripKey } from './control_key';
import { controlKey, sendKey, sendPreKey } from './messages';
import { levelsFor, meterFraction, PeakHold, PEAK_HOLD_MS } from './meter_levels';

function profile(key: string, inputs: number, aux: number, dca: number, fx: number, pairs: [number, number][]): ModelProfile {
  const second = new Set(pairs.map(([, b]) => b));
  const channel_numbers = Array.from({ length: inputs }, (_, i) => i + 1).filter((c) => !second.has(c));
  const is_32 = inputs >= 32;
  const range = (from: number, n: number) => Array.from({ length: n }, (_, i) => from + i);
  return {
    key, label: key, input_count: inputs, strip_count: channel_numbers.length, channel_numbers,
    auxiliary_count: aux, dca_count: dca, effect_count: fx, stereo_pairs: pairs, is_32,
    object_indices: is_32
      ? { digital: [32, 33], fx: range(34, 4), aux: range(38, 14), masters: [54, 55], dca: range(56, 8) }
      : { digital: [24, 25], fx: [26, 27], aux: range(28, 8), masters: [44, 45], dca: range(46, 4) },
  };
}

describe('strip bank', () => {
  it.each([
    ['vantrel16', profile('vantrel16', 16, 8, 4, 2, []), 16, 33],
    ['krovel20', profile('krovel20', 20, 8, 4, 2, [[17, 18], [19, 20]]), 18, 35],
    ['vantrel32', profile('vantrel32', 32, 14, 8, 4, []), 32, 61],
    ['krovel32', profile('krovel32', 32, 14, 8, 4, [[29, 30], [31, 32]]), 30, 59],
  ])('lays out %s', (_, p, inputs, total) => {
    const strips = buildStrips(p);
    expect(strips.filter((s) => s.section === 'inputs')).toHaveLength(inputs);
    expect(strips).toHaveLength(total);
    expect(new Set(strips.map((s) => s.id)).size).toBe(total);
    expect(strips.at(-2)?.entity).toBe('master_l');
    expect(strips.at(-1)?.entity).toBe('master_r');
  });

  it('gives a Krovel stereo pair one strip, named and metered by its first channel', () => {
    const strips = buildStrips(profile('krovel20', 20, 8, 4, 2, [[17, 18], [19, 20]]));
    const pair = strips[17];
    expect(pair).toMatchObject({ entity: 'input', index: 18, label: '19-20', objectIndex: 18, stereo: true });
    expect(pair.meter).toEqual({ kind: 'input', strip: 18, stereo: true });
    expect(stripName({ '18': 'Teclado' }, pair)).toBe('Teclado');
    expect(stripName({ '18': '  ' }, pair)).toBe('St 19-20');
  });

  it('names aux buses and mains by their object indices', () => {
    const strips = buildStrips(profile('vantrel16', 16, 8, 4, 2, []));
    const names = { '29': 'Monitor Baixo', '45': 'PA R' };
    expect(stripName(names, strips.find((s) => s.id === 'aux:2')!)).toBe('Monitor Baixo');
    expect(stripName(names, strips.find((s) => s.id === 'master_r')!)).toBe('PA R');
  });

  it('reads the state value behind a control key', () => {
    const doc = {
      inputs: [{ fader: -3 }, { fader: -10, aux: [-100, -6], aux_pre: [false, true] }],
      masters: [{ mute: false }, { mute: true }],
    };
    expect(resolveKey(doc, controlKey({ entity: 'input', index: 2 }, 'fader'))).toBe(-10);
    expect(resolveKey(doc, sendKey({ entity: 'input', index: 2 }, 2))).toBe(-6);
    expect(resolveKey(doc, sendPreKey({ entity: 'input', index: 2 }, 2))).toBe(true);
    expect(resolveKey(doc, controlKey({ entity: 'master_r', index: 1 }, 'mute'))).toBe(true);
    expect(resolveKey(doc, controlKey({ entity: 'input', index: 9 }, 'fader'))).toBeUndefined();
  });

  it('reads a value inside a strip object by a dotted path', () => {
    const doc = { auxiliaries: [{ eq: { bands: [{ gain: 1 }, { gain: -2.5 }] }, comp: { threshold: -6 } }] };
    expect(resolveKey(doc, stripKey({ entity: 'aux', index: 1 }, 'eq.bands.1.gain'))).toBe(-2.5);
    expect(resolveKey(doc, stripKey({ entity: 'aux', index: 1 }, 'comp.threshold'))).toBe(-6);
    expect(resolveKey(doc, stripKey({ entity: 'aux', index: 1 }, 'eq.bands.9.gain'))).toBeUndefined();
  });
});

describe('meters', () => {
  const message = { inputs: [-5, 5, -20], input_secondaries: [null, null, -22], digital: [-1, -2], fx: [-30], aux: [-40, -41], master: [0, -128] };

  it.each([
    [{ kind: 'input', strip: 1, stereo: false } as const, [-5]],
    [{ kind: 'input', strip: 3, stereo: true } as const, [-20, -22]],
    [{ kind: 'digital' } as const, [-1, -2]],
    [{ kind: 'aux', index: 1 } as const, [-41]],
    [{ kind: 'master', side: 1 } as const, [-128]],
    [{ kind: 'none' } as const, []],
  ])('takes %j', (source, expected) => {
    const out = [0, 0];
    const count = levelsFor(message, source, out);
    expect(out.slice(0, count)).toEqual(expected);
  });

  it('maps levels to the meter height and holds the peak', () => {
    expect(meterFraction(-128)).toBe(0);
    expect(meterFraction(-30)).toBe(0.5);
    expect(meterFraction(3)).toBe(1);
    const hold = new PeakHold();
    expect(hold.update(-6, 0)).toBe(-6);
    expect(hold.update(-30, PEAK_HOLD_MS)).toBe(-6);
    expect(hold.update(-30, PEAK_HOLD_MS + 500)).toBe(-16);
    expect(hold.update(-30, PEAK_HOLD_MS + 5000)).toBe(-30);
  });
});
