import { describe, expect, it } from 'vitest';
import { applyPatch, PatchError } from './json_patch';

describe('applyPatch', () => {
  const document = { inputs: [{ fader: 1, name: 'a' }, { fader: 2 }], 'a/b': { '~c': 0 }, mute: false };

  it.each([
    ['replace in an array element', [{ op: 'replace', path: '/inputs/1/fader', value: 9 }], { ...document, inputs: [document.inputs[0], { fader: 9 }] }],
    ['add and remove members', [{ op: 'add', path: '/solo', value: true }, { op: 'remove', path: '/mute' }], { inputs: document.inputs, 'a/b': document['a/b'], solo: true }],
    ['escaped tokens', [{ op: 'replace', path: '/a~1b/~0c', value: 5 }], { ...document, 'a/b': { '~c': 5 } }],
    ['array add at the end and in the middle', [{ op: 'add', path: '/inputs/-', value: { fader: 3 } }, { op: 'add', path: '/inputs/0', value: 'x' }], { ...document, inputs: ['x', ...document.inputs, { fader: 3 }] }],
    ['array remove', [{ op: 'remove', path: '/inputs/0' }], { ...document, inputs: [document.inputs[1]] }],
  ])('%s', (_name, operations, expected) => {
    const before = JSON.stringify(document);
    expect(applyPatch(document, operations)).toEqual(expected);
    expect(JSON.stringify(document)).toBe(before); // the original is left alone
  });

  it('keeps the parts a patch leaves alone as the same objects', () => {
    const after = applyPatch(document, [{ op: 'replace', path: '/inputs/1/fader', value: 9 }]);
    expect(after.inputs[0]).toBe(document.inputs[0]);
    expect(after['a/b']).toBe(document['a/b']);
  });

  it.each([
    [{ op: 'replace', path: '/nothing/here', value: 1 }],
    [{ op: 'replace', path: '/inputs/7/fader', value: 1 }],
    [{ op: 'remove', path: '/absent' }],
    [{ op: 'move', path: '/mute', value: 1 }],
    [{ op: 'replace', path: 'inputs', value: 1 }],
  ])('refuses %j', (operation) => {
    expect(() => applyPatch(document, [operation])).toThrow(PatchError);
  });
});
