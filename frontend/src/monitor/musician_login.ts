// Who the musician on this phone is: the enabled profiles, the login, and the profile id
// remembered on the phone (never the PIN).
import { requestJson, type Fetch } from '../lib/http';

export interface MusicianProfile {
  id: string;
  name: string;
  auxiliary: number;
  sources: string[];
  enabled: boolean;
  has_pin: boolean;
}

export const REMEMBERED_KEY = 'qelvo-mixer.musico';

type KeyStore = Pick<Storage, 'getItem' | 'setItem' | 'removeItem'>;

export function rememberedId(storage: KeyStore): string | null {
  try {
    return storage.getItem(REMEMBERED_KEY) || null;
  } catch {
    return null;
  }
}

export function remember(storage: KeyStore, id: string | null): void {
  try {
    if (id) storage.setItem(REMEMBERED_KEY, id);
    else storage.removeItem(REMEMBERED_KEY);
  } catch {
    // private mode and the like: the phone just asks again next time
  }
}

export type Loaded = { ok: true; profiles: MusicianProfile[] } | { ok: false; message: string };

export async function enabledProfiles(fetcher?: Fetch): Promise<Loaded> {
  const answer = await requestJson<{ profiles?: MusicianProfile[] }>('/api/musicos', { fetcher });
  if (!answer.ok) return { ok: false, message: answer.error };
  return { ok: true, profiles: (answer.body?.profiles ?? []).filter((p) => p.enabled) };
}

export type LoginResult =
  | { ok: true; profile: MusicianProfile }
  // unavailable: the profile is gone or disabled (the list is out of date).
  | { ok: false; message: string; unavailable: boolean };

export async function login(id: string, pin: string, fetcher?: Fetch): Promise<LoginResult> {
  const answer = await requestJson<{ profile: MusicianProfile }>('/api/musico/login', {
    method: 'POST',
    body: { id, pin },
    fetcher,
  });
  if (answer.ok && answer.body?.profile) return { ok: true, profile: answer.body.profile };
  return { ok: false, message: answer.error, unavailable: answer.status === 404 };
}

// The query that admits the musician's control socket.
export function musicianQuery(id: string, pin: string): string {
  return `?musico=1&id=${encodeURIComponent(id)}&pin=${encodeURIComponent(pin)}`;
}
