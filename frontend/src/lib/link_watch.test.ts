import { describe, expect, it } from 'vitest';
import { reconnectDelay, watchLink, type LinkVerdict, type LinkWatch } from './link_watch';

const open: LinkWatch = { now: 10_000, openingSince: null, lastHeard: 10_000, metersFlowing: true, oldestRequest: null };

describe('link watch', () => {
  it.each<[string, Partial<LinkWatch>, LinkVerdict]>([
    ['meters arriving', {}, 'alive'],
    ['meters late by a few beats', { lastHeard: 9_000 }, 'alive'],
    ['meters silent for over a second', { lastHeard: 8_999 }, 'meters-silent'],
    ['console offline: no meters expected', { lastHeard: 5_000, metersFlowing: false }, 'alive'],
    ['console offline, a sync unanswered for 8 s', { lastHeard: 1_000, metersFlowing: false, oldestRequest: 2_000 }, 'alive'],
    ['console offline, a sync unanswered for over 8 s', { lastHeard: 1_000, metersFlowing: false, oldestRequest: 1_999 }, 'no-answer'],
    ['a request waiting while other messages come', { metersFlowing: false, oldestRequest: 0, lastHeard: 9_500 }, 'alive'],
    ['opening for 3 s', { openingSince: 7_000, lastHeard: 0 }, 'alive'],
    ['opening for over 3 s', { openingSince: 6_999, lastHeard: 0 }, 'open-timed-out'],
  ])('%s', (_name, change, verdict) => {
    expect(watchLink({ ...open, ...change })).toBe(verdict);
  });

  it('backs off to one second at most', () => {
    expect([0, 1, 2, 3, 50].map(reconnectDelay)).toEqual([250, 500, 1000, 1000, 1000]);
  });
});
