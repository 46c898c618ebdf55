// Commands of the console pages, each tied to the control that sent it: a refusal puts the
// control back to the state's value (the Mixer does that) and leaves the service's text
// beside it.
import { shown, type Mixer } from '../lib/mixer.svelte';
import type { CommandMessage } from '../lib/messages';

export const NOT_SENT = 'Sem conexão com o serviço; o comando não foi enviado.';

type Reply = (message: Record<string, any>) => void;

export class ConsoleControls {
  errors = $state<Record<string, string>>({});
  private owners = new Map<string, { key: string; onreply?: Reply }>();
  private readonly stop: () => void;

  constructor(private readonly mixer: Mixer) {
    this.stop = mixer.listen((message) => this.reply(message));
  }

  dispose(): void {
    this.stop();
  }

  // A setting: shown at once under `key`, until the state confirms or the service refuses it.
  set(key: string, value: unknown, message: CommandMessage, onreply?: Reply): void {
    const id = this.stamp(key, message, onreply);
    this.mixer.command(key, value, message, false);
    if (!(key in this.mixer.overrides)) this.failed(id, NOT_SENT);
  }

  // An action with no value of its own (a transport button, a tap, a scene save).
  act(key: string, message: CommandMessage, onreply?: Reply): void {
    const id = this.stamp(key, message, onreply);
    if (!this.mixer.send(message)) this.failed(id, NOT_SENT);
  }

  // What a control shows: the user's pending value, else the state's.
  value<T>(key: string, stateValue: T): T {
    return shown(this.mixer, key, stateValue) as T;
  }

  private stamp(key: string, message: CommandMessage, onreply?: Reply): string {
    const id = this.mixer.requestId();
    message.live = false;
    message.request_id = id;
    this.owners.set(id, { key, onreply });
    delete this.errors[key];
    return id;
  }

  private failed(id: string, text: string): void {
    this.reply({ type: 'error', scope: 'command', request_id: id, message: text });
  }

  private reply(message: Record<string, any>): void {
    if (message.type !== 'ack' && message.type !== 'error') return;
    const owner = this.owners.get(message.request_id);
    if (!owner) return;
    this.owners.delete(message.request_id);
    if (message.type === 'error') this.errors[owner.key] = message.message || 'A mesa recusou o comando.';
    owner.onreply?.(message);
  }
}
