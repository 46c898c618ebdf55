import { describe, expect, it } from 'vitest';
import { LiveThrottle, type Clock } from './throttle';

class FakeClock implements Clock {
  t = 0;
  timers: { at: number; callback: () => void }[] = [];
  now = () => this.t;
  setTimeout = (callback: () => void, ms: number) => {
    const timer = { at: this.t + ms, callback };
    this.timers.push(timer);
    return timer;
  };
  clearTimeout = (handle: unknown) => {
    this.timers = this.timers.filter((t) => t !== handle);
  };
  advance(ms: number) {
    const end = this.t + ms;
    for (;;) {
      const due = this.timers.filter((t) => t.at <= end).sort((a, b) => a.at - b.at)[0];
      if (!due) break;
      this.t = due.at;
      this.timers = this.timers.filter((t) => t !== due);
      due.callback();
    }
    this.t = end;
  }
}

describe('live throttle', () => {
  it('sends at most 30 live messages a second, the latest value winning, and always the final one', () => {
    const clock = new FakeClock();
    const sent: [number, boolean, number][] = [];
    const throttle = new LiveThrottle<number>((v, live) => sent.push([v, live, clock.t]), clock);
    for (let i = 0; i < 120; ++i) {
      throttle.move(i);
      clock.advance(1000 / 120);
    }
    throttle.release(999);
    const live = sent.filter(([, l]) => l);
    expect(live.length).toBeLessThanOrEqual(31);
    expect(live.length).toBeGreaterThanOrEqual(29);
    for (let i = 1; i < live.length; ++i) expect(live[i][2] - live[i - 1][2]).toBeGreaterThanOrEqual(1000 / 30 - 1e-9);
    expect(sent.at(-1)).toEqual([999, false, clock.t]);
    clock.advance(1000);
    expect(sent.at(-1)?.[0]).toBe(999); // nothing stale after the release
  });

  it('sends the first move at once and a waiting one after the interval', () => {
    const clock = new FakeClock();
    const sent: number[] = [];
    const throttle = new LiveThrottle<number>((v) => sent.push(v), clock);
    throttle.move(1);
    throttle.move(2);
    throttle.move(3);
    expect(sent).toEqual([1]);
    clock.advance(40);
    expect(sent).toEqual([1, 3]);
  });
});
