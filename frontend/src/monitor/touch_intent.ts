// Whether a touch on a fader is meant for it. A finger that lands on a fader while the
// musician scrolls the page must not move it: the fader takes the gesture only once it has
// travelled past a small distance, mostly sideways (the faders run across the screen and
// the page scrolls up and down).

export type Intent = 'undecided' | 'drag' | 'scroll';

// Travel in CSS pixels before a gesture counts; a mouse is deliberate at once.
export const TOUCH_SLOP_PX = 10;
export const MOUSE_SLOP_PX = 3;

export function touchIntent(dx: number, dy: number, pointerType: string): Intent {
  const slop = pointerType === 'mouse' ? MOUSE_SLOP_PX : TOUCH_SLOP_PX;
  const ax = Math.abs(dx);
  const ay = Math.abs(dy);
  if (ax < slop && ay < slop) return 'undecided';
  return ax > ay ? 'drag' : 'scroll';
}
