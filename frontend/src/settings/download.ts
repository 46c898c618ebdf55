// Saves a service answer as a file on the user's machine, under the name its
// Content-Disposition gives.
import { forUser } from '../lib/service_texts';
import { ACCESS_PIN_HEADER, NO_ANSWER, NO_SERVICE, REQUEST_TIMEOUT_MS } from '../lib/http';

export function attachmentName(disposition: string | null, fallback: string): string {
  const match = disposition?.match(/filename="?([^";]+)"?/i);
  return match ? match[1] : fallback;
}

// The refusal's message, or nothing when the file was saved.
export async function download(url: string, pin: string | null, fallbackName: string): Promise<string> {
  const signal = AbortSignal.timeout(REQUEST_TIMEOUT_MS);
  let response: Response;
  let blob: Blob;
  try {
    response = await fetch(url, { headers: pin ? { [ACCESS_PIN_HEADER]: pin } : {}, cache: 'no-store', signal });
    blob = response.ok ? await response.blob() : new Blob();
  } catch {
    return signal.aborted ? NO_ANSWER : NO_SERVICE;
  }
  if (!response.ok) {
    const body = await response.json().catch(() => null);
    return typeof body?.error === 'string' ? forUser(body.error) : `O serviço respondeu ${response.status}.`;
  }
  const link = document.createElement('a');
  link.href = URL.createObjectURL(blob);
  link.download = attachmentName(response.headers.get('Content-Disposition'), fallbackName);
  document.body.append(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(link.href), 10_000);
  return '';
}
