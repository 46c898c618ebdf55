// JSON requests to the service. Its error answers carry their text in `error`, shown to the
// user as given.

import { forUser } from './service_texts';

export const ACCESS_PIN_HEADER = 'X-Qelvo-Pin';
export const NO_SERVICE = 'Sem conexão com o serviço.';
export const NO_ANSWER = 'O serviço não respondeu a tempo.';

// A request with no answer by then is given up: on stage Wi-Fi a dropped packet must not
// leave a button waiting for good. Installing an update sets its own, longer, limit.
export const REQUEST_TIMEOUT_MS = 20_000;

export interface Answer<T = Record<string, any>> {
  ok: boolean;
  status: number;
  body: T | null;
  // The service's own message for a refusal, else one of ours.
  error: string;
}

export type Fetch = (input: string, init?: RequestInit) => Promise<Response>;

export interface RequestOptions {
  method?: string;
  // A JSON value, or a text sent as it is (an uploaded file).
  body?: unknown;
  pin?: string | null;
  fetcher?: Fetch;
  timeoutMs?: number;
}

export async function requestJson<T = Record<string, any>>(url: string, options: RequestOptions = {}): Promise<Answer<T>> {
  const headers: Record<string, string> = {};
  let body: string | undefined;
  if (options.body !== undefined) {
    headers['Content-Type'] = 'application/json';
    body = typeof options.body === 'string' ? options.body : JSON.stringify(options.body);
  }
  if (options.pin) headers[ACCESS_PIN_HEADER] = options.pin;
  const signal = AbortSignal.timeout(options.timeoutMs ?? REQUEST_TIMEOUT_MS);
  let response: Response;
  try {
    response = await (options.fetcher ?? fetch)(url, { method: options.method ?? 'GET', headers, body, cache: 'no-store', signal });
  } catch {
    return { ok: false, status: 0, body: null, error: signal.aborted ? NO_ANSWER : NO_SERVICE };
  }
  let parsed: any = null;
  try {
    parsed = await response.json();
  } catch {
    if (signal.aborted) return { ok: false, status: 0, body: null, error: NO_ANSWER };
    parsed = null;
  }
  if (response.ok) return { ok: true, status: response.status, body: parsed as T, error: '' };
  const message = parsed && typeof parsed.error === 'string' && parsed.error ? forUser(parsed.error) : `O serviço respondeu ${response.status}.`;
  return { ok: false, status: response.status, body: parsed as T, error: message };
}
