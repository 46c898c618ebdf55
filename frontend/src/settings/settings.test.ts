import { describe, expect, it } from 'vitest';
import jsQR from 'jsqr';
import { qrPicture, QUIET_ZONE } from './qr';
import { auxChoices, orderedSources, sourceChoices } from './musician_sources';
import { checkedAt, plainText } from './update_view';
import { allowedEntries, allowedText, oscStatus, portNumber } from './osc_form';
import type { ModelProfile } from '../lib/strips';

const vantrel16: ModelProfile = {
  key: 'vantrel16', label: 'Vantrel 16', input_count: 16, strip_count: 16,
  channel_numbers: Array.from({ length: 16 }, (_, i) => i + 1),
  auxiliary_count: 8, dca_count: 4, effect_count: 2, stereo_pairs: [], is_32: false,
  object_indices: { digital: [24, 25], fx: [26, 27], aux: [28, 29, 30, 31, 32, 33, 34, 35], masters: [44, 45], dca: [46, 47, 48, 49] },
};

// Draws the path's unit squares at 4 pixels a module, as a screen would.
function rasterise(size: number, path: string): Uint8ClampedArray {
  const scale = 4;
  const width = size * scale;
  const pixels = new Uint8ClampedArray(width * width * 4).fill(255);
  for (const [, x, y, w] of path.matchAll(/M(\d+) (\d+)h(\d+)v1h-\d+z/g)) {
    for (let py = +y * scale; py < (+y + 1) * scale; ++py)
      for (let px = +x * scale; px < (+x + +w) * scale; ++px) pixels.fill(0, (py * width + px) * 4, (py * width + px) * 4 + 3);
  }
  return pixels;
}

describe('QR picture', () => {
  it('decodes to the address, with a light quiet zone', () => {
    const url = 'http://192.0.2.10:8765/monitor';
    const { size, path } = qrPicture(url);
    expect(jsQR(rasterise(size, path), size * 4, size * 4)?.data).toBe(url);
    const rows = path.match(/M\d+ (\d+)/g)!.map((m) => Number(m.split(' ')[1]));
    expect(Math.min(...rows)).toBe(QUIET_ZONE);
    expect(Math.max(...rows)).toBe(size - QUIET_ZONE - 1);
  });
});

describe('musician form choices', () => {
  it("offers the model's sources by name and keeps a held key the model lacks", () => {
    const choices = sourceChoices(vantrel16, { '2': 'Voz' }, ['input:3', 'input:20']);
    expect(choices).toHaveLength(16 + 1 + 2 + 1);
    expect(choices[2]).toEqual({ value: 'input:3', label: '3 · Voz' });
    expect(choices.slice(16, 19).map((c) => c.value)).toEqual(['digital:1', 'fx_return:1', 'fx_return:2']);
    expect(choices.at(-1)).toEqual({ value: 'input:20', label: 'input:20' });
  });

  it("offers the service's default sources and 14 aux buses before the model is known", () => {
    expect(sourceChoices(null, {}).map((c) => c.value)).toEqual([
      ...Array.from({ length: 16 }, (_, i) => `input:${i + 1}`), 'digital:1', 'fx_return:1', 'fx_return:2',
    ]);
    expect(auxChoices(null, {}).map((c) => c.value)).toEqual(Array.from({ length: 14 }, (_, i) => i + 1));
  });

  it("names the model's aux buses and keeps a held one beyond them", () => {
    const choices = auxChoices(vantrel16, { '29': 'Baixo' }, 12);
    expect(choices[1]).toEqual({ value: 2, label: 'Aux 2 · Baixo' });
    expect(choices.map((c) => c.value)).toEqual([1, 2, 3, 4, 5, 6, 7, 8, 12]);
  });

  it('lists the chosen sources in the order shown', () => {
    const choices = sourceChoices(vantrel16, {});
    expect(orderedSources(choices, new Set(['fx_return:1', 'input:3', 'input:1']))).toEqual(['input:1', 'input:3', 'fx_return:1']);
  });
});

describe('update status text', () => {
  it.each([
    [null, 'nunca'],
    ['2026-03-14T12:00:05.250000+00:00', '14/03/2026, 12:00'],
    ['ontem', 'ontem'],
  ])('shows the last check %s as %s', (iso, text) => {
    expect(checkedAt(iso, 'UTC')).toBe(text);
  });

  it.each([
    [null, ''],
    ['Correções', 'Correções'],
    [['a', 'b'], '[\n  "a",\n  "b"\n]'],
  ])('shows the notes %j plainly', (value, text) => {
    expect(plainText(value)).toBe(text);
  });
});

describe('OSC form', () => {
  it('reads one allowed address or network per line and ignores blanks', () => {
    expect(allowedEntries(' 127.0.0.0/8\n\n192.168.1.20 ,  ::1\n')).toEqual(['127.0.0.0/8', '192.168.1.20', '::1']);
    expect(allowedEntries('')).toEqual([]);
    expect(allowedText(['127.0.0.0/8', '::1'])).toBe('127.0.0.0/8\n::1');
  });

  it('takes only whole ports from 1 to 65535', () => {
    expect(portNumber(' 9000 ')).toBe(9000);
    expect(portNumber('65535')).toBe(65535);
    for (const text of ['0', '65536', '90a0', '', '-1', '9000.5']) expect(portNumber(text)).toBeNull();
  });

  it('says whether the door is open, where, and to how many', () => {
    const view = { enabled: true, port: 9000, listening: true, listening_port: 9000, allowed: [], subscribers: 1, port_from_environment: false };
    expect(oscStatus(view)).toBe('Recebendo na porta UDP 9000 · 1 assinante.');
    expect(oscStatus({ ...view, subscribers: 3 })).toBe('Recebendo na porta UDP 9000 · 3 assinantes.');
    expect(oscStatus({ ...view, listening: false })).toBe('Não foi possível abrir a porta UDP 9000.');
    expect(oscStatus({ ...view, enabled: false })).toBe('Desligado.');
  });
});
