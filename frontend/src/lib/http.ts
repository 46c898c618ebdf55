// JSON requests to the service. Its error answers carry their text in `error`, shown to the
// user as given.

export const ACCESS_PIN_HEADER = 'X-Qelvo-Pin';
export const NO_SERVICE = 'Sem conexão com o serviço.';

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
}

export async function requestJson<T = Record<string, any>>(url: string, options: RequestOptions = {}): Promise<Answer<T>> {
  const headers: Record<string, string> = {};
  let body: string | undefined;
  if (options.body !== undefined) {
    headers['Content-Type'] = 'application/json';
    body = typeof options.body === 'string' ? options.body : JSON.stringify(options.body);
  }
  if (options.pin) headers[ACCESS_PIN_HEADER] = options.pin;
  let response: Response;
  try {
    response = await (options.fetcher ?? fetch)(url, { method: options.method ?? 'GET', headers, body, cache: 'no-store' });
  } catch {
    return { ok: false, status: 0, body: null, error: NO_SERVICE };
  }
  let parsed: any = null;
  try {
    parsed = await response.json();
  } catch {
    parsed = null;
  }
  if (response.ok) return { ok: true, status: response.status, body: parsed as T, error: '' };
  const message = parsed && typeof parsed.error === 'string' && parsed.error ? parsed.error : `O serviço respondeu ${response.status}.`;
  return { ok: false, status: response.status, body: parsed as T, error: message };
}
