import { describe, expect, it } from 'vitest';
import { stripKey } from './control_key';
import { ECHO_GRACE_MS, RevisionLedger } from './revision_ledger';

function ledgerAt() {
  const clock = { t: 0 };
  return { clock, ledger: new RevisionLedger(() => clock.t) };
}

const KEY = stripKey({ entity: 'input', index: 3 }, 'fader');

describe('revision rule', () => {
  it('lets the state show a control nobody touched', () => {
    const { ledger } = ledgerAt();
    expect(ledger.accept(KEY, 0, -5)).toBe(true);
  });

  it('never takes a fader back while the finger is on it', () => {
    const { ledger, clock } = ledgerAt();
    ledger.local(KEY, -10, 'r1', true);
    ledger.ack('r1', 4);
    clock.t = 10_000;
    expect(ledger.accept(KEY, 9, -3)).toBe(false);
    expect(ledger.value(KEY)).toEqual({ value: -10 });
  });

  it('ignores a state older than the last acknowledged command', () => {
    const { ledger, clock } = ledgerAt();
    ledger.local(KEY, -10, 'r1', false);
    expect(ledger.accept(KEY, 7, -3)).toBe(false); // no ack yet
    ledger.ack('r1', 8);
    clock.t = 10_000;
    expect(ledger.accept(KEY, 7, -3)).toBe(false);
    expect(ledger.accept(KEY, 8, -10)).toBe(true);
    expect(ledger.value(KEY)).toBeUndefined();
  });

  it('waits for the echo of a newer state, then gives way to the console', () => {
    const { ledger, clock } = ledgerAt();
    ledger.local(KEY, -10, 'r1', false);
    ledger.ack('r1', 3);
    expect(ledger.accept(KEY, 3, -4)).toBe(false);
    clock.t = ECHO_GRACE_MS + 1;
    expect(ledger.accept(KEY, 3, -4)).toBe(true);
  });

  it('keeps the value while a later command of the gesture is unanswered', () => {
    const { ledger } = ledgerAt();
    ledger.hold(KEY, -12);
    ledger.local(KEY, -12, 'r1', true);
    ledger.ack('r1', 5);
    ledger.local(KEY, -10, 'r2', false);
    expect(ledger.accept(KEY, 5, -12)).toBe(false);
    ledger.ack('r2', 6);
    expect(ledger.accept(KEY, 6, -10)).toBe(true);
  });

  it('leaves a refused live move under the finger and puts the control back on a refused release', () => {
    const { ledger } = ledgerAt();
    ledger.local(KEY, -10, 'r1', true);
    expect(ledger.refuse('r1')).toBeUndefined();
    expect(ledger.value(KEY)).toEqual({ value: -10 });
    ledger.local(KEY, -9, 'r2', false);
    expect(ledger.refuse('r2')).toBe(KEY);
    expect(ledger.value(KEY)).toBeUndefined();
  });

  it('puts a refused control back and forgets its other requests', () => {
    const { ledger } = ledgerAt();
    ledger.local(KEY, -10, 'r1', false);
    ledger.local(KEY, -11, 'r2', false);
    expect(ledger.refuse('r2')).toBe(KEY);
    expect(ledger.value(KEY)).toBeUndefined();
    expect(ledger.refuse('r1')).toBeUndefined();
    expect(ledger.accept(KEY, 0, -3)).toBe(true);
  });
});
