// Whether two touches on a control are a double tap (which resets it). A double tap is two
// taps: each finger lifted without travelling beyond a few pixels and soon after it landed,
// the second landing soon after the first lifted and near where it landed. A quick drag
// followed by another must never count: two nudges of a fader would throw it to 0 dB.

export interface Touch {
  downAt: number;
  upAt: number;
  // Where the finger landed, in CSS pixels.
  x: number;
  y: number;
  // The farthest it got from there while down.
  travel: number;
}

export const TAP_SLOP_PX = 6;
export const TAP_MAX_MS = 350;
export const DOUBLE_TAP_GAP_MS = 300;
export const DOUBLE_TAP_DISTANCE_PX = 24;

export function isTap(touch: Touch): boolean {
  return touch.travel <= TAP_SLOP_PX && touch.upAt - touch.downAt <= TAP_MAX_MS;
}

export function isDoubleTap(first: Touch | null, second: Touch): boolean {
  if (first === null || !isTap(first) || !isTap(second)) return false;
  const gap = second.downAt - first.upAt;
  if (gap < 0 || gap > DOUBLE_TAP_GAP_MS) return false;
  return Math.hypot(second.x - first.x, second.y - first.y) <= DOUBLE_TAP_DISTANCE_PX;
}

// Follows one pointer at a time on one control and reports, when it lifts, whether that
// ended a double tap. The decision itself is isDoubleTap's.
export class DoubleTapDetector {
  private current: { id: number; touch: Touch } | null = null;
  private previous: Touch | null = null;

  constructor(private readonly now: () => number = () => performance.now()) {}

  down(id: number, x: number, y: number): void {
    this.current = { id, touch: { downAt: this.now(), upAt: 0, x, y, travel: 0 } };
  }

  move(id: number, x: number, y: number): void {
    if (this.current?.id !== id) return;
    const touch = this.current.touch;
    touch.travel = Math.max(touch.travel, Math.hypot(x - touch.x, y - touch.y));
  }

  // True when this lift completes a double tap; the pair is then used up.
  up(id: number): boolean {
    if (this.current?.id !== id) return false;
    const touch = { ...this.current.touch, upAt: this.now() };
    this.current = null;
    const double = isDoubleTap(this.previous, touch);
    this.previous = double ? null : touch;
    return double;
  }

  // A second finger, a cancelled pointer: whatever was under way is no tap.
  spoil(): void {
    if (this.current) this.current.touch.travel = Infinity;
    this.previous = null;
  }
}
