// Optimistic values of the controls the user moved, and the rule that decides when the
// console's state takes a control back: never while the finger is on it, never from a
// state taken before the user's last command (its control_revision is older than the
// command's), and, from a newer state, once it shows the user's value or the console had
// time to echo it.

import type { ControlKey } from './control_key';

export const ECHO_GRACE_MS = 600;

interface Pending {
  value: unknown;
  held: boolean;
  // Request ids still waiting for their ack.
  waiting: Set<string>;
  // Revision of the latest acknowledged command; null until one is acknowledged.
  revision: number | null;
  ackedAt: number;
}

function sameValue(a: unknown, b: unknown): boolean {
  if (typeof a === 'number' && typeof b === 'number') return Math.abs(a - b) < 0.05;
  // A list (a patch row, a group's members) is the same when every item is.
  if (Array.isArray(a) && Array.isArray(b)) return a.length === b.length && a.every((item, i) => sameValue(item, b[i]));
  return a === b;
}

export class RevisionLedger {
  private pending = new Map<ControlKey, Pending>();
  private owners = new Map<string, ControlKey>();

  constructor(private readonly now: () => number = () => performance.now()) {}

  // The finger is on the control and shows this value, sent or not yet.
  hold(key: ControlKey, value: unknown): void {
    const entry = this.pending.get(key);
    if (entry) {
      entry.value = value;
      entry.held = true;
    } else {
      this.pending.set(key, { value, held: true, waiting: new Set(), revision: null, ackedAt: 0 });
    }
  }

  // The user set a control; the command carrying it has this request id.
  local(key: ControlKey, value: unknown, requestId: string, held: boolean): void {
    let entry = this.pending.get(key);
    if (!entry) {
      entry = { value, held, waiting: new Set(), revision: null, ackedAt: 0 };
      this.pending.set(key, entry);
    }
    entry.value = value;
    entry.held = held;
    entry.waiting.add(requestId);
    this.owners.set(requestId, key);
  }

  // The finger left the control (the final message is already counted by `local`).
  release(key: ControlKey): void {
    const entry = this.pending.get(key);
    if (entry) entry.held = false;
  }

  ack(requestId: string, revision: number): void {
    const key = this.owners.get(requestId);
    this.owners.delete(requestId);
    const entry = key === undefined ? undefined : this.pending.get(key);
    if (!entry) return;
    entry.waiting.delete(requestId);
    if (entry.revision === null || revision > entry.revision) entry.revision = revision;
    entry.ackedAt = this.now();
  }

  // A refused command: the control goes back to the console's value. Returns its key, or
  // nothing while the finger is still on the control (its release is answered too).
  refuse(requestId: string): ControlKey | undefined {
    const key = this.owners.get(requestId);
    this.owners.delete(requestId);
    if (key === undefined) return undefined;
    const entry = this.pending.get(key);
    if (entry?.held) {
      entry.waiting.delete(requestId);
      return undefined;
    }
    if (entry) {
      for (const id of entry.waiting) this.owners.delete(id);
      this.pending.delete(key);
    }
    return key;
  }

  // Whether a state of this revision, holding stateValue for the control, may show; an
  // accepted state ends the optimistic value.
  accept(key: ControlKey, stateRevision: number, stateValue: unknown): boolean {
    const entry = this.pending.get(key);
    if (!entry) return true;
    if (entry.held || entry.waiting.size > 0 || entry.revision === null) return false;
    if (stateRevision < entry.revision) return false;
    if (!sameValue(stateValue, entry.value) && this.now() - entry.ackedAt < ECHO_GRACE_MS) return false;
    this.pending.delete(key);
    return true;
  }

  value(key: ControlKey): { value: unknown } | undefined {
    const entry = this.pending.get(key);
    return entry ? { value: entry.value } : undefined;
  }

  // After a reconnection nothing in flight will be answered.
  clear(): void {
    this.pending.clear();
    this.owners.clear();
  }
}
