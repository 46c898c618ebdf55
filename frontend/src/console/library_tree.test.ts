import { describe, expect, it } from 'vitest';
import { clock, countEntries, findTrack, flattenLibrary, type LibraryEntry } from './library_tree';

const track = (id: number, name: string, position: number): LibraryEntry => ({ id, name, kind: 'track', flags: 1, position });
const folder = (id: number, name: string, position: number, children: LibraryEntry[]): LibraryEntry => ({
  id,
  name,
  kind: 'folder',
  flags: 0,
  position,
  children,
});

const STICK = [
  folder(0x101, 'Louvor', 1, [track(0x201, 'Abertura.mp3', 1), folder(0x102, 'Ao Vivo', 2, [track(0x204, 'Intro.wav', 1)])]),
  folder(0x106, 'Vazia', 2, []),
  track(0x20a, 'Playback.mp3', 3),
];

describe('library tree', () => {
  it('flattens depth first with each row’s depth', () => {
    expect(flattenLibrary(STICK, new Set()).map((r) => [r.entry.name, r.depth])).toEqual([
      ['Louvor', 0],
      ['Abertura.mp3', 1],
      ['Ao Vivo', 1],
      ['Intro.wav', 2],
      ['Vazia', 0],
      ['Playback.mp3', 0],
    ]);
  });

  it('leaves out the content of closed folders', () => {
    const rows = flattenLibrary(STICK, new Set([0x102]));
    expect(rows.map((r) => r.entry.name)).toEqual(['Louvor', 'Abertura.mp3', 'Ao Vivo', 'Vazia', 'Playback.mp3']);
    expect(rows.find((r) => r.entry.id === 0x102)?.open).toBe(false);
    expect(new Set(rows.map((r) => r.key)).size).toBe(rows.length);
  });

  it('counts entries and finds a track by its file id', () => {
    expect(countEntries(STICK)).toBe(6);
    expect(findTrack(STICK, 0x204)?.name).toBe('Intro.wav');
    expect(findTrack(STICK, 0x102)).toBeUndefined();
  });

  it.each([
    [0, '0:00'],
    [95, '1:35'],
    [3605, '1:00:05'],
  ])('shows %d s as %s', (seconds, text) => {
    expect(clock(seconds)).toBe(text);
  });
});
