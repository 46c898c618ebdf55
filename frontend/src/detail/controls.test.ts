import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { Mixer, shown } from '../lib/mixer.svelte';
import { DetailControls } from './controls.svelte';
import { detailKey, dynamicsCommand, eqCommand, copyManyCommand } from './detail_messages';

// Just enough of a WebSocket for the mixer: what the page sent, and replies pushed back.
class Socket {
  static OPEN = 1;
  static last: Socket | undefined;
  readyState = 1;
  sent: Record<string, any>[] = [];
  onopen: (() => void) | null = null;
  onmessage: ((event: { data: string }) => void) | null = null;
  onclose: (() => void) | null = null;
  constructor() {
    Socket.last = this;
  }
  send(text: string) {
    this.sent.push(JSON.parse(text));
  }
  reply(message: Record<string, unknown>) {
    this.onmessage?.({ data: JSON.stringify(message) });
  }
}

// Answers reach the controls through promises: let them settle.
const settled = () => new Promise((resolve) => setTimeout(resolve, 0));

const INPUT_1 = { entity: 'input', index: 1 } as const;
const STATE = { type: 'state', control_revision: 1, inputs: [{ comp: { threshold: -6 }, eq: { bands: [{ gain: 0 }] } }] };

async function connected(): Promise<{ mixer: Mixer; socket: Socket; controls: DetailControls }> {
  vi.stubGlobal('fetch', async () => ({ json: async () => ({ auth_required: false }) }));
  const mixer = new Mixer('ws://test/ws', '/api/config');
  mixer.start();
  await vi.waitFor(() => expect(Socket.last?.onopen).toBeTypeOf('function'));
  const socket = Socket.last!;
  socket.onopen!();
  socket.reply(STATE);
  return { mixer, socket, controls: new DetailControls(mixer) };
}

beforeEach(() => {
  Socket.last = undefined;
  vi.stubGlobal('WebSocket', Socket);
});
afterEach(() => vi.unstubAllGlobals());

describe('detail controls', () => {
  it("keeps a refusal's text beside its control and shows the state's value again", async () => {
    const { mixer, socket, controls } = await connected();
    const key = detailKey(INPUT_1, 'comp.threshold');
    controls.send(key, 40, dynamicsCommand(INPUT_1, 'comp', 'threshold', 40));
    const sent = socket.sent.at(-1)!;
    expect(sent).toMatchObject({ type: 'dynamics', entity: 'input', index: 1, section: 'comp', action: 'threshold', value: 40, live: false });
    expect(shown(mixer, key, -6)).toBe(40);
    socket.reply({ type: 'error', scope: 'command', message: 'compressor threshold must be between -80 and +20 dB', request_id: sent.request_id });
    await settled();
    expect(controls.errors[key]).toBe('O limiar do compressor deve estar entre −80 e +20 dB.');
    expect(shown(mixer, key, -6)).toBe(-6);
    // The next attempt clears it; its acknowledgement leaves it cleared.
    controls.send(key, -10, dynamicsCommand(INPUT_1, 'comp', 'threshold', -10));
    expect(controls.errors[key]).toBeUndefined();
    socket.reply({ type: 'ack', message: 'Comando aplicado', control_revision: 2, request_id: socket.sent.at(-1)!.request_id });
    await settled();
    expect(controls.errors[key]).toBeUndefined();
  });

  it("keeps a command's result text and ignores replies to other requests", async () => {
    const { socket, controls } = await connected();
    const key = detailKey(INPUT_1, 'copy');
    controls.send(key, [2, 3], copyManyCommand('input', 1, [2, 3], false));
    socket.reply({ type: 'error', scope: 'command', message: 'other', request_id: 'elsewhere' });
    socket.reply({ type: 'ack', message: 'Configuração copiada para 2 destino(s)', control_revision: 2, request_id: socket.sent.at(-1)!.request_id });
    await settled();
    expect(controls.results[key]).toBe('Configuração copiada para 2 destino(s)');
    expect(controls.errors).toEqual({});
  });

  it('sends a drag at the live rate and its last value at once', async () => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'performance'] });
    try {
      const { socket, controls } = await connected();
      const key = detailKey(INPUT_1, 'eq.bands.0.gain');
      const before = socket.sent.length;
      for (const gain of [1, 2, 3]) controls.slide(key, gain, eqCommand(INPUT_1, 1, 'gain', gain), true);
      controls.slide(key, 4, eqCommand(INPUT_1, 1, 'gain', 4), false);
      const eq = socket.sent.slice(before);
      expect(eq.map((m) => [m.value, m.live])).toEqual([
        [1, true],
        [4, false],
      ]);
    } finally {
      vi.useRealTimers();
    }
  });
});
