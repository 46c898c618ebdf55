// The detail pages' way to the console: each control sends through the mixer's command path
// (shown at once, put back on refusal) and keeps the service's answer beside itself: the
// refusal's text, or the result text of commands that report one (copies).
import type { Mixer } from '../lib/mixer.svelte';
import type { CommandMessage, Target } from '../lib/messages';
import { LiveThrottle } from '../lib/throttle';
import { controlCommand, detailKey } from './detail_messages';

export class DetailControls {
  errors = $state<Record<string, string>>({});
  results = $state<Record<string, string>>({});
  private owners = new Map<string, string>();
  private throttles = new Map<string, LiveThrottle<{ value: unknown; message: CommandMessage }>>();
  private readonly unlisten: () => void;

  constructor(private readonly mixer: Mixer) {
    this.unlisten = mixer.listen((message) => this.answer(message));
  }

  dispose(): void {
    this.unlisten();
    for (const throttle of this.throttles.values()) throttle.cancel();
  }

  // One command for the control named by key; live while a finger is still on it.
  send(key: string, value: unknown, message: CommandMessage, live = false): void {
    const id = this.mixer.requestId();
    this.owners.set(id, key);
    delete this.errors[key];
    delete this.results[key];
    this.mixer.command(key, value, { ...message, live, request_id: id }, live);
  }

  // A control being dragged: shown at once, sent at the live rate, the last value at once.
  slide(key: string, value: unknown, message: CommandMessage, live: boolean): void {
    let throttle = this.throttles.get(key);
    if (!throttle) {
      throttle = new LiveThrottle((next, isLive) => this.send(key, next.value, next.message, isLive));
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

  private answer(message: Record<string, any>): void {
    if (message.type !== 'ack' && message.type !== 'error') return;
    const key = this.owners.get(message.request_id);
    if (key === undefined) return;
    this.owners.delete(message.request_id);
    if (message.type === 'error') this.errors[key] = String(message.message ?? '');
    else if (typeof message.message === 'string') this.results[key] = message.message;
  }
}
