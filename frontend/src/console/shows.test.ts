import { describe, expect, it } from 'vitest';
import type { Answer } from '../lib/http';
import {
  changesSummary,
  choicesBody,
  defaultChoices,
  failedText,
  newestFirst,
  parseChannels,
  progressOf,
  progressPercent,
  safesText,
  savedAtText,
  withPin,
  type Changes,
  type ChoicesForm,
  type RestoreProgress,
  type ShowSummary,
} from './shows';

function form(change: (f: ChoicesForm) => void): ChoicesForm {
  const f = defaultChoices();
  change(f);
  return f;
}

describe('show restore choices', () => {
  it.each([
    ['everything', form(() => {}), {}],
    ['some areas, in the service order', form((f) => ((f.areas.names = false), (f.areas.buses = false))), { areas: ['inputs', 'effects', 'groups', 'routing'] }],
    ['channels and ranges', form((f) => (f.inputs = ' 7, 1-3 2;9 ')), { inputs: [1, 2, 3, 7, 9] }],
    ['the safes', form((f) => ((f.safes.faders = true), (f.safes.mutes = true))), { safes: ['faders', 'mutes'] }],
    ['processing back, faders kept', form((f) => ((f.areas.names = false), (f.safes.faders = true))), { areas: ['inputs', 'buses', 'effects', 'groups', 'routing'], safes: ['faders'] }],
  ])('builds the body for %s', (_, f, body) => {
    expect(choicesBody(f, 16)).toEqual({ ok: true, value: body });
  });

  it.each([
    ['no area', form((f) => Object.keys(f.areas).forEach((k) => (f.areas[k as keyof typeof f.areas] = false))), 'Escolha ao menos uma área'],
    ['a channel the console lacks', form((f) => (f.inputs = '3, 17')), 'O canal 17 não existe nesta mesa (1 a 16)'],
    ['channel 0', form((f) => (f.inputs = '0-2')), 'O canal 0 não existe nesta mesa (1 a 16)'],
    ['a reversed range', form((f) => (f.inputs = '8-4')), 'A faixa 8-4 deve ir do menor ao maior canal'],
    ['words', form((f) => (f.inputs = 'bumbo')), 'Canais: use números e faixas, como 1-8, 12'],
  ])('refuses %s', (_, f, error) => {
    expect(choicesBody(f, 16)).toEqual({ ok: false, error });
  });

  it.each([
    [undefined, ''],
    [['faders'], 'Os faders ficam como estão na mesa.'],
    [['faders', 'mutes'], 'Os faders e os mutes ficam como estão na mesa.'],
    [['mutes'], 'Os mutes ficam como estão na mesa.'],
  ] as const)('words the safes %j for the question', (safes, text) => {
    expect(safesText(safes)).toBe(text);
  });

  it('reads an en dash as a range and an empty text as no channels', () => {
    expect(parseChannels('1–3', 32)).toEqual({ ok: true, value: [1, 2, 3] });
    expect(parseChannels('  ', 32)).toEqual({ ok: true, value: [] });
  });
});

const show = (id: string, saved_at: string): ShowSummary => ({ id, name: id, model: 'vantrel16', model_label: 'Vantrel 16', saved_at, program_version: '0.1.0' });

describe('show list', () => {
  it('puts the newest first, the id deciding a tie', () => {
    const shows = [show('a', '2026-03-14T09:15:02.045Z'), show('c', '2026-03-15T08:00:00.000Z'), show('b', '2026-03-14T09:15:02.045Z')];
    expect(newestFirst(shows).map((s) => s.id)).toEqual(['c', 'a', 'b']);
  });

  it('writes the date in this computer’s time, day first', () => {
    const local = new Date(2026, 2, 4, 9, 5, 7);
    expect(savedAtText(local.toISOString())).toBe('04/03/2026 09:05');
    expect(savedAtText('ontem')).toBe('ontem');
  });
});

describe('changes in words', () => {
  it.each([
    [{ total: 0, counts: {}, groups: [] }, 'preview', 'Nada a restaurar: a mesa já está como o show nas áreas escolhidas.'],
    [{ total: 0, counts: {}, groups: [] }, 'comparison', 'Os dois shows são iguais.'],
    [{ total: 3, counts: { inputs: 2, buses: 0, names: 1 }, groups: [] }, 'preview', 'A restauração enviará 3 valores à mesa: 2 em canais de entrada, 1 em nomes e cores.'],
    [{ total: 1, counts: { effects: 1 }, groups: [] }, 'comparison', '1 valor diferente: 1 em efeitos.'],
  ] as [Changes, 'preview' | 'comparison', string][])('sums up %j as a %s', (changes, kind, text) => {
    expect(changesSummary(changes, kind)).toBe(text);
  });
});

const progress = (change: Partial<RestoreProgress>): RestoreProgress => ({
  running: true, phase: 'escrevendo', done: 0, total: 0, written: 0, verified: 0, failed: [], error: null, ...change,
});

describe('restore progress', () => {
  it.each([
    [progress({ phase: 'lendo' }), 0],
    [progress({ done: 120, total: 5050 }), 2],
    [progress({ phase: 'conferindo', done: 5049, total: 5050 }), 99],
    [progress({ done: 7000, total: 5050 }), 100],
    [progress({ running: false, phase: 'concluído', done: 0, total: 0 }), 100],
    [progress({ running: false, phase: 'falhou', done: 60, total: 120 }), 50],
  ])('%j is %i %', (p, percent) => {
    expect(progressPercent(p)).toBe(percent);
  });

  it('reads the start’s answer and the progress route alike', () => {
    const body = { running: false, phase: 'concluído', done: 4, total: 4, written: 2, verified: 2, failed: [], error: null };
    expect(progressOf({ ok: true, restore: body })).toEqual(body);
    expect(progressOf({ ok: true, ...body })).toEqual(body);
    expect(progressOf({ ok: false, error: 'x' })).toBeNull();
  });

  it('names what the console did not take', () => {
    expect(failedText({ parameter: 76, expected: 1100, received: 900 })).toBe('Parâmetro 76: enviado 1100, a mesa tem 900');
    expect(failedText({ object: 2, expected: 'Kick', received: 'Bumbo' })).toBe('Nome do objeto 2: enviado "Kick", a mesa tem "Bumbo"');
  });
});

describe('guarded requests', () => {
  const answer = (status: number): Answer => ({ ok: status < 400, status, body: null, error: status === 401 ? 'PIN de acesso inválido' : status >= 400 ? 'outro' : '' });

  async function run(statuses: number[], typed: (string | null)[], held: string | null) {
    const sent: (string | null)[] = [];
    const asked: string[] = [];
    const kept: string[] = [];
    const result = await withPin(
      async (pin) => {
        sent.push(pin);
        return answer(statuses[sent.length - 1]);
      },
      { current: () => held, ask: async (error) => (asked.push(error), typed.shift() ?? null), keep: (pin) => kept.push(pin) },
    );
    return { status: result.status, sent, asked, kept };
  }

  it.each([
    ['the held PIN is taken', [200], [], '1234', { status: 200, sent: ['1234'], asked: [], kept: [] }],
    ['a typed PIN after a refusal', [401, 401, 200], ['1', '2'], null, { status: 200, sent: [null, '1', '2'], asked: ['PIN de acesso inválido', 'PIN de acesso inválido'], kept: ['2'] }],
    ['the user gives up', [401], [null], '9', { status: 401, sent: ['9'], asked: ['PIN de acesso inválido'], kept: [] }],
    ['too many guesses end it', [401, 429], ['1'], null, { status: 429, sent: [null, '1'], asked: ['PIN de acesso inválido'], kept: [] }],
  ])('%s', async (_, statuses, typed, held, expected) => {
    expect(await run(statuses, typed, held)).toEqual(expected);
  });
});
