// The USB stick's library as the service reads it, shown as rows of a tree.

export interface LibraryEntry {
  id: number;
  name: string;
  kind: 'track' | 'folder';
  flags: number;
  position: number;
  children?: LibraryEntry[];
}

export interface LibraryRow {
  key: string;
  entry: LibraryEntry;
  depth: number;
  // Folders: whether their content follows.
  open: boolean;
}

// Depth first, in console order; the content of a folder whose id is in `closed` is left out.
export function flattenLibrary(items: readonly LibraryEntry[], closed: ReadonlySet<number>): LibraryRow[] {
  const rows: LibraryRow[] = [];
  const walk = (entries: readonly LibraryEntry[], depth: number, parent: string) => {
    for (const entry of entries) {
      const key = `${parent}/${entry.id}`;
      const folder = entry.kind === 'folder';
      const open = folder && !closed.has(entry.id);
      rows.push({ key, entry, depth, open });
      if (open && entry.children) walk(entry.children, depth + 1, key);
    }
  };
  walk(items, 0, '');
  return rows;
}

export function countEntries(items: readonly LibraryEntry[]): number {
  return items.reduce((sum, entry) => sum + 1 + countEntries(entry.children ?? []), 0);
}

// The track with this file id, for the name of what is playing.
export function findTrack(items: readonly LibraryEntry[], fileId: number): LibraryEntry | undefined {
  for (const entry of items) {
    if (entry.kind === 'track' && entry.id === fileId) return entry;
    const found = findTrack(entry.children ?? [], fileId);
    if (found) return found;
  }
  return undefined;
}

// "m:ss", or "h:mm:ss" from an hour on.
export function clock(seconds: number): string {
  const s = Math.max(0, Math.floor(seconds));
  const h = Math.floor(s / 3600);
  const m = Math.floor((s % 3600) / 60);
  const rest = String(s % 60).padStart(2, '0');
  return h ? `${h}:${String(m).padStart(2, '0')}:${rest}` : `${m}:${rest}`;
}
