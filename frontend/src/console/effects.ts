// The algorithms of the effect processors, numbered 1 to 16: processor 1 has its own list,
// every other processor the second one (1 to 9 are the same in both).

const SHARED = ['Reverb Hall', 'Reverb Room', 'Reverb Plate', 'Reverb Vocal 1', 'Reverb Vocal 2', 'Vocal Echo 1', 'Vocal Echo 2', 'Delay 1', 'Delay 2'];
const FIRST = [...SHARED, 'Mod Delay', 'Reverb Gate', 'Pitch Change', 'Chorus', 'Phaser', 'Flange', 'Tremolo'];
const OTHERS = [...SHARED, 'Early Ref', 'Gate Reverb', 'Vocal Doubler', 'Flange', 'Symphonic', 'Distortion', 'Tap Delay'];

export function algorithms(processor: number): { number: number; name: string }[] {
  return (processor === 1 ? FIRST : OTHERS).map((name, i) => ({ number: i + 1, name }));
}

export function effectMessage(index: number, action: string, fields: Record<string, unknown>): Record<string, unknown> & { type: string } {
  return { type: 'effect', index, action, ...fields };
}
