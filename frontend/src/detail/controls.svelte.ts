// The detail pages' way to the console: each control sends through the mixer's command path
// (shown at once, put back on refusal) and keeps the service's answer beside itself: the
// refusal's text, or the result text of commands that report one (copies).
import type { ControlKey } from '../lib/control_key';
import { CommandAnswers } from '../lib/command_answers.svelte';
import type { Answer } from '../lib/mixer.svelte';
import type { CommandMessage, Target } from '../lib/messages';
import { LiveThrottle } from '../lib/throttle';
import { controlCommand, detailKey } from './detail_messages';

export class DetailControls extends CommandAnswers {
  private throttles = new Map<ControlKey, LiveThrottle<{ value: unknown; message: CommandMessage }>>();

  dispose(): void {
    super.dispose();
    for (const throttle of this.throttles.values()) throttle.cancel();
  }

  // One command for the control named by key; live while a finger is still on it.
  send(key: ControlKey, value: unknown, message: CommandMessage, live = false): Promise<Answer> {
    const stamped = { ...message, live, request_id: this.mixer.requestId() };
    return this.answer(key, stamped, this.mixer.command(key, value, stamped, live, true));
  }

  // A control being dragged: shown at once, sent at the live rate, the last value at once.
  slide(key: ControlKey, value: unknown, message: CommandMessage, live: boolean): void {
    let throttle = this.throttles.get(key);
    if (!throttle) {
      throttle = new LiveThrottle((next, isLive) => void this.send(key, next.value, next.message, isLive));
      this.throttles.set(key, throttle);
    }
    if (live) {
      this.mixer.hold(key, value);
      throttle.move({ value, message });
    } else {
      throttle.release({ value, message });
    }
  }

  // A `control` action of a strip, under the key of its state value: a switch at once, a
  // value at the live rate while dragged.
  control(target: Target, action: string, value: boolean | number, live = false): void {
    const key = detailKey(target, action);
    if (typeof value === 'boolean') this.send(key, value, controlCommand(target, action, value));
    else this.slide(key, value, controlCommand(target, action, value), live);
  }
}
