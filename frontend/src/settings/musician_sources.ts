// What the musician form offers: the console model's source strips with their names, and
// its aux buses.
import { buildStrips, stripName, type ModelProfile } from '../lib/strips';
import { sourceStrips } from '../monitor/monitor_mix';

export interface Choice<T> {
  value: T;
  label: string;
}

// The profiles' own limit, whatever the model.
export const MAX_AUXILIARY = 14;

// Offered before the console's model is known: the service's default list.
const DEFAULT_SOURCES: ReadonlyArray<Choice<string>> = [
  ...Array.from({ length: 16 }, (_, i) => ({ value: `input:${i + 1}`, label: `Canal ${i + 1}` })),
  { value: 'digital:1', label: 'Digital' },
  { value: 'fx_return:1', label: 'FX 1' },
  { value: 'fx_return:2', label: 'FX 2' },
];

// The model's strips, then any key the profile holds that they lack, so that editing never
// drops it unseen.
export function sourceChoices(model: ModelProfile | null, names: Record<string, string>, held: readonly string[] = []): Choice<string>[] {
  const choices = model
    ? sourceStrips(model).map((s) => ({ value: s.id, label: `${s.label} · ${stripName(names, s)}` }))
    : [...DEFAULT_SOURCES];
  for (const key of held) if (!choices.some((c) => c.value === key)) choices.push({ value: key, label: key });
  return choices;
}

export function auxChoices(model: ModelProfile | null, names: Record<string, string>, held?: number): Choice<number>[] {
  const auxes = model ? buildStrips(model).filter((s) => s.section === 'auxiliaries') : [];
  const count = model ? model.auxiliary_count : MAX_AUXILIARY;
  const choices = Array.from({ length: count }, (_, i) => {
    const aux = auxes[i];
    return { value: i + 1, label: aux ? `Aux ${i + 1} · ${stripName(names, aux)}` : `Aux ${i + 1}` };
  });
  if (held !== undefined && held > count) choices.push({ value: held, label: `Aux ${held}` });
  return choices;
}

// Selected keys in the order the choices show them.
export function orderedSources(choices: readonly Choice<string>[], selected: ReadonlySet<string>): string[] {
  return choices.filter((c) => selected.has(c.value)).map((c) => c.value);
}
