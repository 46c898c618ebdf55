// At most one live message per interval for one control, the latest value winning; the
// final message of a gesture always goes out at once and cancels a waiting one.

export interface Clock {
  now(): number;
  setTimeout(callback: () => void, ms: number): unknown;
  clearTimeout(handle: unknown): void;
}

export const browserClock: Clock = {
  now: () => performance.now(),
  setTimeout: (callback, ms) => setTimeout(callback, ms),
  clearTimeout: (handle) => clearTimeout(handle as ReturnType<typeof setTimeout>),
};

export const LIVE_RATE_PER_SECOND = 30;

export class LiveThrottle<T> {
  private lastSent = -Infinity;
  private waiting: { value: T } | null = null;
  private timer: unknown = null;
  private readonly interval: number;

  constructor(
    private readonly send: (value: T, live: boolean) => void,
    private readonly clock: Clock = browserClock,
    ratePerSecond = LIVE_RATE_PER_SECOND,
  ) {
    this.interval = 1000 / ratePerSecond;
  }

  move(value: T): void {
    const now = this.clock.now();
    if (now - this.lastSent >= this.interval && this.timer === null) {
      this.lastSent = now;
      this.send(value, true);
      return;
    }
    this.waiting = { value };
    if (this.timer === null) {
      this.timer = this.clock.setTimeout(() => this.flush(), Math.max(0, this.lastSent + this.interval - now));
    }
  }

  release(value: T): void {
    this.cancel();
    this.lastSent = this.clock.now();
    this.send(value, false);
  }

  cancel(): void {
    if (this.timer !== null) this.clock.clearTimeout(this.timer);
    this.timer = null;
    this.waiting = null;
  }

  private flush(): void {
    this.timer = null;
    const waiting = this.waiting;
    this.waiting = null;
    if (waiting) {
      this.lastSent = this.clock.now();
      this.send(waiting.value, true);
    }
  }
}
