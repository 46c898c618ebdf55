// The settings' view of the service: the console address, whether an access PIN guards it,
// and the PIN this page sends in the guarded requests (in memory only).
import type { Mixer } from '../lib/mixer.svelte';
import { requestJson, type Answer, type RequestOptions } from '../lib/http';

export class Access {
  host = $state('');
  required = $state(false);
  pin = $state('');

  constructor(private readonly mixer: Mixer) {
    this.pin = mixer.accessPin ?? '';
  }

  async refresh(): Promise<void> {
    const answer = await requestJson<{ mixer_host: string; auth_required: boolean }>('/api/config');
    if (!answer.ok || !answer.body) return;
    this.host = answer.body.mixer_host;
    this.required = answer.body.auth_required;
  }

  // A request that carries the access PIN when the service has one.
  request<T = Record<string, any>>(url: string, options: RequestOptions = {}): Promise<Answer<T>> {
    return requestJson<T>(url, { ...options, pin: this.required ? this.pin : null });
  }

  // Saves the configuration (address or PIN) with the current PIN as proof.
  async saveConfig(change: { mixer_host?: string; pin?: string }): Promise<Answer> {
    const answer = await requestJson('/api/config', { method: 'POST', body: { current_pin: this.pin, ...change } });
    if (!answer.ok || !answer.body) return answer;
    this.host = answer.body.mixer_host;
    this.required = answer.body.auth_required;
    if (change.pin !== undefined) {
      this.pin = change.pin;
      this.mixer.rememberPin(change.pin || null);
    }
    return answer;
  }
}
