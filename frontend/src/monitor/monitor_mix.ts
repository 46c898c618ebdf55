// The strips a musician's profile offers, from the console model's bank.
import { buildStrips, type ModelProfile, type StripInfo } from '../lib/strips';

const SOURCE_SECTIONS = new Set(['inputs', 'digital', 'fx_returns']);

// Every strip that can be a musician's source, in the console's order.
export function sourceStrips(profile: ModelProfile): StripInfo[] {
  return buildStrips(profile).filter((s) => SOURCE_SECTIONS.has(s.section));
}

// The profile's sources that this console has, in the profile's order. Keys are compared
// as written (the service does the same), so a key this model lacks is left out.
export function mixStrips(profile: ModelProfile, sources: readonly string[]): StripInfo[] {
  const byKey = new Map(sourceStrips(profile).map((s) => [s.id, s]));
  const strips: StripInfo[] = [];
  for (const key of sources) {
    const strip = byKey.get(key);
    if (strip && !strips.includes(strip)) strips.push(strip);
  }
  return strips;
}
