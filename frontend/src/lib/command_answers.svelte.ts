// The service's answer to each command, kept beside the control that sent it: a refusal's text
// under `errors`, the result text of commands that report one (copies) under `results`. The
// Mixer itself puts a refused value back to the state's.
import type { ControlKey } from './control_key';
import type { Answer, Mixer } from './mixer.svelte';
import type { CommandMessage } from './messages';

export type Reply = (answer: Answer) => void;

export const REFUSED = 'A mesa recusou o comando.';

export class CommandAnswers {
  errors = $state<Record<ControlKey, string>>({});
  results = $state<Record<ControlKey, string>>({});
  // The latest request of each control: an older one's answer no longer speaks for it.
  private latest = new Map<ControlKey, string>();

  constructor(protected readonly mixer: Mixer) {}

  dispose(): void {
    this.latest.clear();
  }

  // Shows the answer to a request beside the control named by key.
  protected answer(key: ControlKey, message: CommandMessage, answer: Promise<Answer>, onreply?: Reply): Promise<Answer> {
    const id = String(message.request_id);
    this.latest.set(key, id);
    delete this.errors[key];
    delete this.results[key];
    return answer.then((reply) => {
      if (this.latest.get(key) === id) {
        this.latest.delete(key);
        if (reply.type === 'error') this.errors[key] = reply.message || REFUSED;
        else if (typeof reply.message === 'string') this.results[key] = reply.message;
      }
      onreply?.(reply);
      return reply;
    });
  }
}
