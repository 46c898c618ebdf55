// Whether the control socket still carries anything. A Wi-Fi link that drops without a close
// frame leaves the browser's socket open for minutes, so the page watches it itself: while
// the console is online the service sends meters every 50 ms, and their silence means the
// link is gone; otherwise the page's own requests must be answered in time.

// About twenty meter beats: a loaded service misses a few, a dead link misses them all.
export const METER_SILENCE_MS = 1000;
// A reply to a command or a `sync`; a full read of a large console under load takes seconds.
export const REPLY_TIMEOUT_MS = 8000;
// The socket's opening handshake, which on a LAN takes milliseconds.
export const OPEN_TIMEOUT_MS = 3000;
// How often the page looks.
export const WATCH_INTERVAL_MS = 250;
// Waits between attempts to open the socket again: short, so that a phone is back within
// two seconds once the service can be reached.
export const RECONNECT_DELAYS_MS = [250, 500, 1000];

export interface LinkWatch {
  now: number;
  // Since when the socket has been opening; null once it is open.
  openingSince: number | null;
  // The last message from the service on this socket (or its opening).
  lastHeard: number;
  // Meters came on this socket since the console was last reported online.
  metersFlowing: boolean;
  // When the oldest request still waiting for its answer went out; null when none waits.
  oldestRequest: number | null;
}

export type LinkVerdict = 'alive' | 'open-timed-out' | 'meters-silent' | 'no-answer';

export function watchLink(w: LinkWatch): LinkVerdict {
  if (w.openingSince !== null) return w.now - w.openingSince > OPEN_TIMEOUT_MS ? 'open-timed-out' : 'alive';
  if (w.metersFlowing && w.now - w.lastHeard > METER_SILENCE_MS) return 'meters-silent';
  if (w.oldestRequest !== null && w.now - Math.max(w.oldestRequest, w.lastHeard) > REPLY_TIMEOUT_MS) return 'no-answer';
  return 'alive';
}

export function reconnectDelay(attempt: number): number {
  return RECONNECT_DELAYS_MS[Math.min(attempt, RECONNECT_DELAYS_MS.length - 1)];
}
