import { describe, expect, it } from 'vitest';
import { NO_SERVICE, requestJson, type Fetch } from './http';

function answering(status: number, body: string, seen: RequestInit[] = []): Fetch {
  return async (_url, init) => {
    seen.push(init ?? {});
    return new Response(body, { status });
  };
}

describe('JSON requests', () => {
  it('sends JSON with the access PIN header and reads the answer', async () => {
    const seen: RequestInit[] = [];
    const answer = await requestJson('/api/musicos', { method: 'POST', body: { name: 'Ana' }, pin: '1234', fetcher: answering(200, '{"ok":true}', seen) });
    expect(answer).toEqual({ ok: true, status: 200, body: { ok: true }, error: '' });
    expect(seen[0]).toMatchObject({ method: 'POST', body: '{"name":"Ana"}', headers: { 'Content-Type': 'application/json', 'X-Qelvo-Pin': '1234' } });
  });

  it('sends a text body unchanged and no PIN header without a PIN', async () => {
    const seen: RequestInit[] = [];
    await requestJson('/api/musicos/importar', { method: 'POST', body: '{not json', fetcher: answering(422, '{}', seen) });
    expect(seen[0].body).toBe('{not json');
    expect(seen[0].headers).toEqual({ 'Content-Type': 'application/json' });
  });

  it.each([
    ['the service message', 401, '{"ok":false,"error":"PIN incorreto"}', 'PIN incorreto'],
    ['the status without one', 500, 'Internal', 'O serviço respondeu 500.'],
  ])('reports %s on a refusal', async (_, status, body, message) => {
    const answer = await requestJson('/x', { fetcher: answering(status, body) });
    expect(answer).toMatchObject({ ok: false, status, error: message });
  });

  it('reports a service out of reach', async () => {
    const answer = await requestJson('/x', { fetcher: () => Promise.reject(new TypeError('Failed to fetch')) });
    expect(answer).toEqual({ ok: false, status: 0, body: null, error: NO_SERVICE });
  });
});
