// What the page knows of the media unit: the latest status the service broadcasts and the
// USB library it read on request. Kept per socket while the page lives, so the library
// stays when the panel is closed and opened again.
import { tick } from 'svelte';
import { forUser } from '../lib/service_texts';
import { LINK_LOST, NOT_SENT, type Mixer } from '../lib/mixer.svelte';
import type { LibraryEntry } from './library_tree';

export interface MediaStatus {
  source?: string;
  code?: number;
  connected?: boolean;
  playing?: boolean;
  recording?: boolean;
  track_index?: number;
  elapsed_seconds?: number;
  repeat_one?: boolean;
  duration_seconds?: number;
  file_id?: number;
}

export const LIBRARY_TIMEOUT = 'O pendrive não respondeu a tempo.';

export class MediaState {
  status = $state.raw<MediaStatus | null>(null);
  items = $state.raw<LibraryEntry[] | null>(null);
  loading = $state(false);
  libraryError = $state('');

  constructor(private readonly mixer: Mixer) {
    mixer.listen((message) => this.handle(message));
  }

  reload(): void {
    this.libraryError = '';
    if (!this.mixer.send({ type: 'media_library_reload' })) this.libraryError = NOT_SENT;
  }

  private handle(message: Record<string, any>): void {
    switch (message.type) {
      case 'media_status':
        this.status = message;
        break;
      case 'media_library_loading':
        this.loading = Boolean(message.loading);
        break;
      case 'media_library':
        this.loading = false;
        void this.show(Array.isArray(message.items) ? message.items : []);
        break;
      case 'error':
        if (message.scope === 'media_library') this.libraryError = forUser(message.message ?? '') || LIBRARY_TIMEOUT;
        break;
      case 'link_lost':
        // The library's answer would have come on the socket that dropped.
        if (this.loading) this.libraryError = LINK_LOST;
        this.loading = false;
        break;
    }
  }

  // The time from the library's arrival to its rows in the page, laid out.
  private async show(items: LibraryEntry[]): Promise<void> {
    performance.clearMarks('qelvo-library-received');
    performance.clearMeasures('qelvo-library-render');
    performance.mark('qelvo-library-received');
    // The old tree goes as a whole before the new one is built, not row by row.
    if (this.items?.length) {
      this.items = null;
      await tick();
    }
    this.items = items;
    await tick();
    document.querySelector('.library')?.getBoundingClientRect();
    performance.measure('qelvo-library-render', 'qelvo-library-received');
  }
}

const states = new WeakMap<Mixer, MediaState>();

export function mediaState(mixer: Mixer): MediaState {
  let state = states.get(mixer);
  if (!state) states.set(mixer, (state = new MediaState(mixer)));
  return state;
}

export const SOURCES: ReadonlyArray<{ id: string; label: string }> = [
  { id: 'player', label: 'Player USB' },
  { id: 'recorder', label: 'Gravador USB' },
  { id: 'bluetooth', label: 'Bluetooth' },
  { id: 'usb_audio', label: 'Áudio USB' },
  { id: 'optical', label: 'Óptica' },
  { id: 'coax', label: 'Coaxial' },
];

// The USB player has its own play and pause; the Bluetooth source one toggle.
export function playAction(status: MediaStatus | null): string {
  if (status?.source === 'bluetooth') return 'play_pause';
  return status?.playing ? 'player_pause' : 'player_play';
}
