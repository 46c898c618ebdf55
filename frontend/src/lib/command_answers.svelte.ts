// The service's answer to each command, kept beside the control that sent it: a refusal's text
// under `errors`, the result text of commands that report one (copies) under `results`. The
// Mixer itself puts a refused value back to the state's.
import type { Mixer } from './mixer.svelte';

export type Reply = (message: Record<string, any>) => void;

export const REFUSED = 'A mesa recusou o comando.';

export class CommandAnswers {
  errors = $state<Record<string, string>>({});
  results = $state<Record<string, string>>({});
  private owners = new Map<string, { key: string; onreply?: Reply }>();
  private readonly unlisten: () => void;

  constructor(protected readonly mixer: Mixer) {
    this.unlisten = mixer.listen((message) => this.answer(message));
  }

  dispose(): void {
    this.unlisten();
  }

  // A new request id whose answer belongs to the control named by `key`; its last answer goes.
  protected own(key: string, onreply?: Reply): string {
    const id = this.mixer.requestId();
    this.owners.set(id, { key, onreply });
    delete this.errors[key];
    delete this.results[key];
    return id;
  }

  // A command that never left the page is answered here as the service would refuse it.
  protected fail(id: string, text: string): void {
    this.answer({ type: 'error', scope: 'command', request_id: id, message: text });
  }

  private answer(message: Record<string, any>): void {
    if (message.type !== 'ack' && message.type !== 'error') return;
    const owner = this.owners.get(message.request_id);
    if (!owner) return;
    this.owners.delete(message.request_id);
    if (message.type === 'error') this.errors[owner.key] = message.message || REFUSED;
    else if (typeof message.message === 'string') this.results[owner.key] = message.message;
    owner.onreply?.(message);
  }
}
