// The show routes of the service. The guarded ones carry the access PIN this page was admitted
// with; when the service refuses it, the page asks for the PIN (see `asking`) and sends again.
import type { Mixer } from '../lib/mixer.svelte';
import { requestJson, type Answer, type RequestOptions } from '../lib/http';
import { withPin, type ChoicesBody, type Changes, type ShowSummary } from './shows';

export class ShowsApi {
  // The question on screen: the service's refusal of the PIN given, answered by `answer`.
  asking = $state<{ error: string } | null>(null);
  private reply: ((pin: string | null) => void) | null = null;

  constructor(private readonly mixer: Mixer) {}

  answer(pin: string | null): void {
    this.asking = null;
    const reply = this.reply;
    this.reply = null;
    reply?.(pin);
  }

  list(): Promise<Answer<{ shows: ShowSummary[] }>> {
    return requestJson('/api/shows');
  }

  save(name: string, id?: string): Promise<Answer<{ show: ShowSummary }>> {
    return this.guarded('/api/shows', { method: 'POST', body: id ? { name, id } : { name } });
  }

  rename(id: string, name: string): Promise<Answer<{ show: ShowSummary }>> {
    return this.guarded(`/api/shows/${encodeURIComponent(id)}`, { method: 'PUT', body: { name } });
  }

  remove(id: string): Promise<Answer> {
    return this.guarded(`/api/shows/${encodeURIComponent(id)}`, { method: 'DELETE' });
  }

  // The file as read: the service judges it, and its refusal is the text shown.
  import(text: string): Promise<Answer<{ show: ShowSummary }>> {
    return this.guarded('/api/shows/importar', { method: 'POST', body: text });
  }

  preview(id: string, choices: ChoicesBody): Promise<Answer<{ preview: Changes }>> {
    return requestJson(`/api/shows/${encodeURIComponent(id)}/previa`, { method: 'POST', body: choices });
  }

  restore(id: string, choices: ChoicesBody): Promise<Answer> {
    return this.guarded(`/api/shows/${encodeURIComponent(id)}/restaurar`, { method: 'POST', body: choices });
  }

  progress(): Promise<Answer> {
    return requestJson('/api/shows/restauracao');
  }

  compare(from: string, to: string): Promise<Answer<{ comparison: Changes }>> {
    return requestJson('/api/shows/comparar', { method: 'POST', body: { from, to } });
  }

  // The file's address; a plain link downloads it (reading needs no PIN).
  fileUrl(id: string): string {
    return `/api/shows/${encodeURIComponent(id)}/arquivo`;
  }

  private guarded<T>(url: string, options: RequestOptions): Promise<Answer<T>> {
    return withPin((pin) => requestJson<T>(url, { ...options, pin }), {
      current: () => this.mixer.accessPin,
      ask: (error) => this.ask(error),
      keep: (pin) => this.mixer.rememberPin(pin),
    });
  }

  private ask(error: string): Promise<string | null> {
    this.reply?.(null);
    this.asking = { error };
    return new Promise((resolve) => (this.reply = resolve));
  }
}
