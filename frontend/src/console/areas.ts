// The sections of the console pages and which of them the connected model has.

export type Area = 'effects' | 'groups' | 'routing' | 'media' | 'generator' | 'scenes' | 'shows' | 'lan';

export const AREAS: ReadonlyArray<{ id: Area; label: string }> = [
  { id: 'effects', label: 'Efeitos' },
  { id: 'groups', label: 'Grupos' },
  { id: 'routing', label: 'Roteamento' },
  { id: 'media', label: 'Mídia' },
  { id: 'generator', label: 'Gerador' },
  { id: 'scenes', label: 'Cenas' },
  { id: 'shows', label: 'Shows' },
  { id: 'lan', label: 'Rede' },
];

// The 32-channel models have no media unit, and no generator that the service can reach.
export function visibleAreas(doc: Record<string, any> | null): { id: Area; label: string }[] {
  if (!doc) return [];
  return AREAS.filter(({ id }) => {
    if (id === 'media') return doc.model_profile?.is_32 === false;
    if (id === 'generator') return Boolean(doc.generator) && !doc.generator.unsupported;
    return true;
  });
}
