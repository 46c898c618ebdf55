// Commands of the console pages, each tied to the control that sent it: a refusal puts the
// control back to the state's value (the Mixer does that) and leaves the service's text
// beside it.
import { CommandAnswers, type Reply } from '../lib/command_answers.svelte';
import { shown } from '../lib/mixer.svelte';
import type { CommandMessage } from '../lib/messages';

export const NOT_SENT = 'Sem conexão com o serviço; o comando não foi enviado.';

export class ConsoleControls extends CommandAnswers {
  // A setting: shown at once under `key`, until the state confirms or the service refuses it.
  set(key: string, value: unknown, message: CommandMessage, onreply?: Reply): void {
    const id = this.stamp(key, message, onreply);
    this.mixer.command(key, value, message, false);
    if (!(key in this.mixer.overrides)) this.fail(id, NOT_SENT);
  }

  // An action with no value of its own (a transport button, a tap, a scene save).
  act(key: string, message: CommandMessage, onreply?: Reply): void {
    const id = this.stamp(key, message, onreply);
    if (!this.mixer.send(message)) this.fail(id, NOT_SENT);
  }

  // What a control shows: the user's pending value, else the state's.
  value<T>(key: string, stateValue: T): T {
    return shown(this.mixer, key, stateValue) as T;
  }

  private stamp(key: string, message: CommandMessage, onreply?: Reply): string {
    const id = this.own(key, onreply);
    message.live = false;
    message.request_id = id;
    return id;
  }
}
