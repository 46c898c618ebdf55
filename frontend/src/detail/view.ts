// Reading the strip's values for the detail pages: the user's pending value when there is
// one, else the state's.
import { shown, type Mixer } from '../lib/mixer.svelte';
import type { Target } from '../lib/messages';
import { valueAt } from '../lib/strips';
import { detailKey } from './detail_messages';

export function reader(mixer: Mixer, target: Target, state: () => Record<string, any>) {
  const value = (path: string): unknown => shown(mixer, detailKey(target, path), valueAt(state(), path));
  return {
    value,
    number: (path: string, fallback = 0): number => {
      const number = Number(value(path));
      return Number.isFinite(number) ? number : fallback;
    },
    flag: (path: string): boolean => Boolean(value(path)),
  };
}
