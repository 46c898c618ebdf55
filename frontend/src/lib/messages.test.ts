import { describe, expect, it } from 'vitest';
import { controlMessage, sceneCallMessage, sendMessage, sendPreMessage } from './messages';

describe('command messages', () => {
  it('builds a fader move exactly as the service reads it', () => {
    expect(JSON.stringify(controlMessage({ entity: 'input', index: 3 }, 'fader', -10, true, 'r1'))).toBe(
      '{"type":"control","entity":"input","index":3,"action":"fader","value":-10,"live":true,"request_id":"r1"}',
    );
  });

  it.each([
    [sendMessage({ entity: 'input', index: 5 }, 2, -6.5, false, 'r2'),
      { type: 'send', entity: 'input', index: 5, bus: 'AUX2', value: -6.5, live: false, request_id: 'r2' }],
    [sendPreMessage({ entity: 'fx_return', index: 1 }, 4, true, 'r3'),
      { type: 'send_pre', entity: 'fx_return', index: 1, bus: 'AUX4', value: true, live: false, request_id: 'r3' }],
    [controlMessage({ entity: 'master_l', index: 1 }, 'mute', true, false, 'r4'),
      { type: 'control', entity: 'master_l', index: 1, action: 'mute', value: true, live: false, request_id: 'r4' }],
    [sceneCallMessage(7, 'r5'), { type: 'scene', action: 'call', index: 7, live: false, request_id: 'r5' }],
  ])('builds %j', (message, expected) => {
    expect(message).toEqual(expected);
  });
});
