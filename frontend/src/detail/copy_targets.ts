// What a copy between strips names: the copy kind of a strip and its number within it.
// Inputs are copied by console channel (on the models with fixed stereo pairs a strip's
// number and its channel differ); the mains are 1 for L and 2 for R.
import type { CopyKind } from './detail_messages';
import type { ModelProfile, StripInfo } from '../lib/strips';

export function copyKind(info: StripInfo): CopyKind | null {
  switch (info.entity) {
    case 'input':
      return 'input';
    case 'aux':
      return 'aux';
    case 'fx_return':
      return 'fx_return';
    case 'master_l':
    case 'master_r':
      return 'master';
    default:
      return null;
  }
}

export function copyNumber(info: StripInfo, profile: ModelProfile): number {
  if (info.entity === 'input') return profile.channel_numbers[info.index - 1] ?? info.index;
  if (info.entity === 'master_l') return 1;
  if (info.entity === 'master_r') return 2;
  return info.index;
}
