import { describe, expect, it } from 'vitest';
import { documentKey, ownKey, resolveKey, stripKey, type ControlKey } from './control_key';

const DOC = {
  inputs: [{ fader: -5, aux: [-10, -20], eq: { bands: [{ gain: 1 }, { gain: 2.5 }] } }],
  digital: { mute: true },
  masters: [{ fader: 0 }, { fader: -3 }],
  generator: { level: -20, destinations: [false, true] },
  input_patch: [1, 2, 3],
  effects: [{ algorithm: 4 }],
};

describe('control keys', () => {
  it.each<[string, ControlKey, unknown]>([
    ['a strip value', stripKey({ entity: 'input', index: 1 }, 'fader'), -5],
    ['a send', stripKey({ entity: 'input', index: 1 }, 'aux.1'), -20],
    ['a nested path', stripKey({ entity: 'input', index: 1 }, 'eq.bands.1.gain'), 2.5],
    ['the digital input', stripKey({ entity: 'digital', index: 1 }, 'mute'), true],
    ['main R', stripKey({ entity: 'master_r', index: 1 }, 'fader'), -3],
    ['a strip the model lacks', stripKey({ entity: 'input', index: 9 }, 'fader'), undefined],
    ['a document value', documentKey('generator.level'), -20],
    ['an item of a document list', documentKey('generator.destinations.1'), true],
    ['a whole list', documentKey('input_patch'), [1, 2, 3]],
    ['an effect', documentKey('effects.0.algorithm'), 4],
    ['a value of its own', ownKey('effect:1:parameters'), undefined],
  ])('%s', (_name, key, value) => {
    expect(resolveKey(DOC, key)).toEqual(value);
  });

  it('reads nothing without a document', () => {
    expect(resolveKey(null, documentKey('generator.level'))).toBeUndefined();
  });
});
