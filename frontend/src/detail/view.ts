// Reading the strip's values for the detail pages: the user's pending value when there is
// one, else the state's.
import { shown, type Mixer } from '../lib/mixer.svelte';
import type { Target } from '../lib/messages';
import { valueAt, type StripInfo } from '../lib/strips';
import type { DetailControls } from './controls.svelte';
import { detailKey } from './detail_messages';

// What every section of a detail page is given: the strip it shows and its state object.
export interface SectionProps {
  mixer: Mixer;
  controls: DetailControls;
  target: Target;
  values: Record<string, any>;
}

// What a whole page is given: its strip, and every strip of the model for the copy targets.
export interface PageProps extends Omit<SectionProps, 'target'> {
  info: StripInfo;
  strips: StripInfo[];
}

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
