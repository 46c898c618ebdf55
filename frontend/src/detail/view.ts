// Reading the strip's values for the detail pages: the user's pending value when there is
// one, else the state's.
import { shown, type Mixer } from '../lib/mixer.svelte';
import type { Target } from '../lib/messages';
import { detailKey } from './detail_messages';

export function at(state: Record<string, any> | undefined, path: string): any {
  return path.split('.').reduce<any>((value, part) => value?.[part], state);
}

export function reader(mixer: Mixer, target: Target, state: () => Record<string, any>) {
  return {
    value: (path: string): unknown => shown(mixer, detailKey(target, path), at(state(), path)),
    number: (path: string, fallback = 0): number => {
      const value = Number(shown(mixer, detailKey(target, path), at(state(), path)));
      return Number.isFinite(value) ? value : fallback;
    },
    flag: (path: string): boolean => Boolean(shown(mixer, detailKey(target, path), at(state(), path))),
  };
}
