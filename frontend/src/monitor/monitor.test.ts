import { describe, expect, it } from 'vitest';
import { touchIntent } from './touch_intent';
import { mixStrips } from './monitor_mix';
import { login, musicianQuery, remember, rememberedId, REMEMBERED_KEY } from './musician_login';
import type { ModelProfile } from '../lib/strips';

const krovel20: ModelProfile = {
  key: 'krovel20', label: 'Krovel 20', input_count: 20, strip_count: 18,
  channel_numbers: [...Array.from({ length: 16 }, (_, i) => i + 1), 17, 19],
  auxiliary_count: 8, dca_count: 4, effect_count: 2, stereo_pairs: [[17, 18], [19, 20]], is_32: false,
  object_indices: { digital: [24, 25], fx: [26, 27], aux: [28, 29, 30, 31, 32, 33, 34, 35], masters: [44, 45], dca: [46, 47, 48, 49] },
};

describe('touch intent on a monitor fader', () => {
  it.each([
    ['a resting finger', 4, 6, 'touch', 'undecided'],
    ['a sideways finger', 14, 5, 'touch', 'drag'],
    ['a scrolling finger', 6, -20, 'touch', 'scroll'],
    ['a diagonal that leans vertical', 12, 12, 'touch', 'scroll'],
    ['a small mouse move', 4, 0, 'mouse', 'drag'],
  ])('%s', (_, dx, dy, type, intent) => {
    expect(touchIntent(dx, dy, type)).toBe(intent);
  });
});

describe("a musician's mix", () => {
  it("keeps the profile's order and leaves out what the model lacks", () => {
    const strips = mixStrips(krovel20, ['input:18', 'fx_return:2', 'input:3', 'input:19', 'input:03', 'digital:1', 'input:3']);
    expect(strips.map((s) => s.id)).toEqual(['input:18', 'fx_return:2', 'input:3', 'digital:1']);
    expect(strips[0]).toMatchObject({ label: '19-20', stereo: true });
  });
});

describe('musician login', () => {
  it('remembers only the profile id', () => {
    const data = new Map<string, string>();
    const storage = {
      getItem: (k: string) => data.get(k) ?? null,
      setItem: (k: string, v: string) => void data.set(k, v),
      removeItem: (k: string) => void data.delete(k),
    };
    remember(storage, 'a1b2c3d4e5');
    expect([...data]).toEqual([[REMEMBERED_KEY, 'a1b2c3d4e5']]);
    expect(rememberedId(storage)).toBe('a1b2c3d4e5');
    remember(storage, null);
    expect(rememberedId(storage)).toBeNull();
  });

  it.each([
    [401, 'PIN incorreto', false],
    [404, 'Perfil indisponível', true],
  ])('passes the service message of a %i on', async (status, error, unavailable) => {
    const result = await login('a1', '0000', async () => new Response(JSON.stringify({ ok: false, error }), { status }));
    expect(result).toEqual({ ok: false, message: error, unavailable });
  });

  it('admits the socket with the id and the PIN', () => {
    expect(musicianQuery('a1b2', '01 2&')).toBe('?musico=1&id=a1b2&pin=01%202%26');
  });
});
