// Commands of the console pages, each tied to the control that sent it: a refusal puts the
// control back to the state's value (the Mixer does that) and leaves the service's text
// beside it.
import type { ControlKey } from '../lib/control_key';
import { CommandAnswers, type Reply } from '../lib/command_answers.svelte';
import { shown, type Answer } from '../lib/mixer.svelte';
import type { CommandMessage } from '../lib/messages';

export class ConsoleControls extends CommandAnswers {
  // A setting: shown at once under `key`, until the state confirms or the service refuses it.
  set(key: ControlKey, value: unknown, message: CommandMessage, onreply?: Reply): Promise<Answer> {
    const stamped = this.stamp(message);
    return this.answer(key, stamped, this.mixer.command(key, value, stamped, false, true), onreply);
  }

  // An action with no value of its own (a transport button, a tap, a scene save).
  act(key: ControlKey, message: CommandMessage, onreply?: Reply): Promise<Answer> {
    const stamped = this.stamp(message);
    return this.answer(key, stamped, this.mixer.request(stamped), onreply);
  }

  // What a control shows: the user's pending value, else the state's.
  value<T>(key: ControlKey, stateValue: T): T {
    return shown(this.mixer, key, stateValue) as T;
  }

  private stamp(message: CommandMessage): CommandMessage {
    return { ...message, live: false, request_id: this.mixer.requestId() };
  }
}
