// Show files as the Shows page sees them: the choices a restore takes, the service's answers
// in the engineer's words, and the PIN a guarded request asks for.
import type { Answer } from '../lib/http';

export type ShowArea = 'inputs' | 'buses' | 'effects' | 'groups' | 'routing' | 'names';
export type Safe = 'faders' | 'mutes';

export interface ShowSummary {
  id: string;
  name: string;
  model: string;
  model_label: string;
  saved_at: string;
  program_version: string;
}

export interface ChangeGroup {
  title: string;
  area: ShowArea;
  changes: string[];
}

// A preview of a restore, or a comparison of two shows.
export interface Changes {
  total: number;
  counts: Partial<Record<ShowArea, number>>;
  groups: ChangeGroup[];
}

export type RestorePhase = '' | 'lendo' | 'escrevendo' | 'conferindo' | 'concluído' | 'falhou';

export interface FailedWord {
  parameter?: number;
  object?: number;
  expected: number | string;
  received: number | string | null;
}

export interface RestoreProgress {
  running: boolean;
  phase: RestorePhase;
  done: number;
  total: number;
  written: number;
  verified: number;
  failed: FailedWord[];
  error: string | null;
}

export const SHOW_AREAS: ReadonlyArray<{ id: ShowArea; label: string; counted: string }> = [
  { id: 'inputs', label: 'Canais de entrada', counted: 'canais de entrada' },
  { id: 'buses', label: 'Auxiliares e Main L-R', counted: 'auxiliares e Main L-R' },
  { id: 'effects', label: 'Efeitos e retornos de FX', counted: 'efeitos' },
  { id: 'groups', label: 'DCAs e grupos', counted: 'DCAs e grupos' },
  { id: 'routing', label: 'Roteamento e patch', counted: 'roteamento' },
  { id: 'names', label: 'Nomes e cores', counted: 'nomes e cores' },
];

export const SAFES: ReadonlyArray<{ id: Safe; label: string }> = [
  { id: 'faders', label: 'Manter os faders como estão' },
  { id: 'mutes', label: 'Manter os mutes como estão' },
];

export function areaLabel(area: string): string {
  return SHOW_AREAS.find((a) => a.id === area)?.label ?? area;
}

// The form of the choices: every area ticked, no channels typed and no safes is everything.
export interface ChoicesForm {
  areas: Record<ShowArea, boolean>;
  // Console channel numbers as typed: "1-8, 12".
  inputs: string;
  safes: Record<Safe, boolean>;
}

export function defaultChoices(): ChoicesForm {
  return {
    areas: { inputs: true, buses: true, effects: true, groups: true, routing: true, names: true },
    inputs: '',
    safes: { faders: false, mutes: false },
  };
}

export interface ChoicesBody {
  areas?: ShowArea[];
  inputs?: number[];
  safes?: Safe[];
}

export type Checked<T> = { ok: true; value: T } | { ok: false; error: string };

// "1-4, 7 9" as channel numbers, each between 1 and `count`, ascending, once each.
export function parseChannels(text: string, count: number): Checked<number[]> {
  const channels = new Set<number>();
  const pieces = text.split(/[\s,;]+/).filter(Boolean);
  for (const piece of pieces) {
    const match = piece.match(/^(\d+)(?:[-–](\d+))?$/);
    if (!match) return { ok: false, error: 'Canais: use números e faixas, como 1-8, 12' };
    const first = Number(match[1]);
    const last = match[2] === undefined ? first : Number(match[2]);
    for (const channel of [first, last]) {
      if (channel < 1 || channel > count) return { ok: false, error: `O canal ${channel} não existe nesta mesa (1 a ${count})` };
    }
    if (last < first) return { ok: false, error: `A faixa ${piece} deve ir do menor ao maior canal` };
    for (let channel = first; channel <= last; ++channel) channels.add(channel);
  }
  return { ok: true, value: [...channels].sort((a, b) => a - b) };
}

// The body the preview and the restore take; members left out mean "all" and "none".
export function choicesBody(form: ChoicesForm, inputCount: number): Checked<ChoicesBody> {
  const body: ChoicesBody = {};
  const areas = SHOW_AREAS.map((a) => a.id).filter((id) => form.areas[id]);
  if (areas.length === 0) return { ok: false, error: 'Escolha ao menos uma área' };
  if (areas.length < SHOW_AREAS.length) body.areas = areas;
  if (form.inputs.trim()) {
    const channels = parseChannels(form.inputs, inputCount);
    if (!channels.ok) return channels;
    body.inputs = channels.value;
  }
  const safes = SAFES.map((s) => s.id).filter((id) => form.safes[id]);
  if (safes.length) body.safes = safes;
  return { ok: true, value: body };
}

// What the question before a restore says of the safes.
export function safesText(safes: readonly Safe[] | undefined): string {
  const kept = [safes?.includes('faders') && 'os faders', safes?.includes('mutes') && 'os mutes'].filter(Boolean);
  if (kept.length === 0) return '';
  return `${kept.join(' e ').replace(/^o/, 'O')} ficam como estão na mesa.`;
}

// The service lists the newest first; a show saved or imported meanwhile keeps that order.
export function newestFirst(shows: readonly ShowSummary[]): ShowSummary[] {
  return [...shows].sort((a, b) => (a.saved_at === b.saved_at ? a.id.localeCompare(b.id) : a.saved_at < b.saved_at ? 1 : -1));
}

const two = (n: number) => String(n).padStart(2, '0');

// "14/03/2026 09:15", in this computer's time.
export function savedAtText(iso: string): string {
  const date = new Date(iso);
  if (Number.isNaN(date.getTime())) return iso;
  return `${two(date.getDate())}/${two(date.getMonth() + 1)}/${date.getFullYear()} ${two(date.getHours())}:${two(date.getMinutes())}`;
}

export function plural(count: number, one: string, many: string): string {
  return `${count} ${count === 1 ? one : many}`;
}

// One line above the groups: how much a restore sends, or how far two shows differ, by area.
export function changesSummary(changes: Changes, kind: 'preview' | 'comparison'): string {
  if (changes.total === 0) {
    return kind === 'preview' ? 'Nada a restaurar: a mesa já está como o show nas áreas escolhidas.' : 'Os dois shows são iguais.';
  }
  const values = plural(changes.total, 'valor', 'valores');
  const parts = SHOW_AREAS.filter((a) => (changes.counts[a.id] ?? 0) > 0).map((a) => `${changes.counts[a.id]} em ${a.counted}`);
  const head = kind === 'preview' ? `A restauração enviará ${values} à mesa` : `${values} ${changes.total === 1 ? 'diferente' : 'diferentes'}`;
  return parts.length ? `${head}: ${parts.join(', ')}.` : `${head}.`;
}

export const PHASES: Record<Exclude<RestorePhase, ''>, string> = {
  lendo: 'Lendo a mesa…',
  escrevendo: 'Escrevendo na mesa…',
  conferindo: 'Conferindo o que foi escrito…',
  concluído: 'Restauração concluída',
  falhou: 'A restauração falhou',
};

export function phaseText(phase: RestorePhase): string {
  return phase ? PHASES[phase] ?? phase : '';
}

// How far the restore is, 0 to 100: every word is counted twice (written, then read back).
export function progressPercent(progress: RestoreProgress): number {
  if (progress.phase === 'concluído') return 100;
  if (progress.total <= 0) return 0;
  return Math.max(0, Math.min(100, Math.floor((progress.done / progress.total) * 100)));
}

// The answer's outcome: what was written and verified.
export function outcomeText(progress: RestoreProgress): string {
  return `${plural(progress.written, 'valor escrito', 'valores escritos')}, ${plural(progress.verified, 'conferido', 'conferidos')}`;
}

const quoted = (value: number | string | null) => (typeof value === 'string' ? `"${value}"` : value === null ? '—' : String(value));

// A word or a name the console did not take.
export function failedText(failed: FailedWord): string {
  const what = failed.object !== undefined ? `Nome do objeto ${failed.object}` : `Parâmetro ${failed.parameter}`;
  return `${what}: enviado ${quoted(failed.expected)}, a mesa tem ${quoted(failed.received)}`;
}

// The progress as the service sends it, whether alone or as the start's `restore`.
export function progressOf(body: Record<string, any> | null): RestoreProgress | null {
  const source = body?.restore ?? body;
  if (!source || typeof source.running !== 'boolean') return null;
  return {
    running: source.running,
    phase: source.phase ?? '',
    done: Number(source.done ?? 0),
    total: Number(source.total ?? 0),
    written: Number(source.written ?? 0),
    verified: Number(source.verified ?? 0),
    failed: Array.isArray(source.failed) ? source.failed : [],
    error: typeof source.error === 'string' ? source.error : null,
  };
}

export const PIN_STATUS = 401;

// A request the service guards with the access PIN: sent with the PIN this page holds; a
// refusal of the PIN asks for it (showing the service's text) and sends again, until the
// service takes it or the user gives up. A PIN that got through is kept for what follows.
export async function withPin<T>(
  send: (pin: string | null) => Promise<Answer<T>>,
  pins: { current: () => string | null; ask: (error: string) => Promise<string | null>; keep: (pin: string) => void },
): Promise<Answer<T>> {
  let pin = pins.current();
  let answer = await send(pin);
  while (answer.status === PIN_STATUS) {
    const typed = await pins.ask(answer.error);
    if (typed === null) return answer;
    pin = typed;
    answer = await send(pin);
    if (answer.ok) pins.keep(pin);
  }
  return answer;
}
