import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { Mixer } from './mixer.svelte';
import { controlMessage } from './messages';

class FakeSocket {
  static OPEN = 1;
  static last: FakeSocket | undefined;
  readyState = 0;
  sent: Record<string, any>[] = [];
  onopen: (() => void) | null = null;
  onmessage: ((event: { data: string }) => void) | null = null;
  onclose: ((event: { code: number }) => void) | null = null;
  constructor(readonly url: string) {
    FakeSocket.last = this;
  }
  send(text: string) {
    this.sent.push(JSON.parse(text));
  }
  open() {
    this.readyState = FakeSocket.OPEN;
    this.onopen?.();
  }
  receive(message: Record<string, unknown>) {
    this.onmessage?.({ data: JSON.stringify(message) });
  }
  close(code: number) {
    this.readyState = 3;
    this.onclose?.({ code });
  }
}

const STATE = { inputs: [{ fader: -5 }, { fader: -3 }], control_revision: 4, object_names: { '0': 'Bumbo' }, scenes: [] };

async function started(authRequired: boolean): Promise<{ mixer: Mixer; socket: FakeSocket }> {
  vi.stubGlobal('fetch', async () => ({ json: async () => ({ auth_required: authRequired }) }));
  const mixer = new Mixer('ws://test/ws', '/api/config');
  mixer.start();
  await vi.waitFor(() => expect(FakeSocket.last?.url).toBe('ws://test/ws'));
  const socket = FakeSocket.last!;
  socket.open();
  return { mixer, socket };
}

beforeEach(() => {
  FakeSocket.last = undefined;
  vi.stubGlobal('WebSocket', FakeSocket);
});
afterEach(() => {
  vi.unstubAllGlobals();
});

describe('control socket', () => {
  it('syncs on open and takes no update before its own state', async () => {
    const { mixer, socket } = await started(false);
    expect(socket.sent).toEqual([{ type: 'sync', patches: true }]);
    socket.receive({ ...STATE, type: 'state_update', inputs: [{ fader: 9 }] });
    expect(mixer.doc).toBeNull();
    socket.receive({ ...STATE, type: 'state' });
    expect(mixer.doc?.inputs[0].fader).toBe(-5);
    expect(mixer.names).toEqual({ '0': 'Bumbo' });
    expect(mixer.status).toBe('connected');
  });

  it('applies patches from the version it holds and syncs again on any other', async () => {
    const { mixer, socket } = await started(false);
    socket.receive({ ...STATE, type: 'state', version: 3 });
    socket.receive({ type: 'state_patch', control_revision: 5, from: 3, version: 4, ops: [{ op: 'replace', path: '/inputs/1/fader', value: 7 }] });
    expect(mixer.doc?.inputs[1].fader).toBe(7);
    expect(mixer.doc?.control_revision).toBe(5);
    expect(mixer.names).toEqual({ '0': 'Bumbo' });
    // A whole update resets the version; a patch from another one is not applied.
    socket.receive({ ...STATE, type: 'state_update', control_revision: 6, version: 9 });
    socket.receive({ type: 'state_patch', control_revision: 7, from: 4, version: 5, ops: [{ op: 'replace', path: '/inputs/0/fader', value: 1 }] });
    expect(mixer.doc?.inputs[0].fader).toBe(-5);
    expect(socket.sent.at(-1)).toEqual({ type: 'sync', patches: true });
  });

  it('keeps the user value against an older state and puts it back on an error', async () => {
    const { mixer, socket } = await started(false);
    socket.receive({ ...STATE, type: 'state' });
    const key = 'input:2:fader';
    const message = controlMessage({ entity: 'input', index: 2 }, 'fader', -10, false, mixer.requestId());
    mixer.command(key, -10, message, false);
    expect(socket.sent.at(-1)).toEqual(message);
    socket.receive({ type: 'ack', message: 'Comando aplicado', control_revision: 6, request_id: message.request_id });
    socket.receive({ ...STATE, type: 'state_update', control_revision: 5 });
    expect(mixer.overrides[key]).toBe(-10);

    const refused = controlMessage({ entity: 'input', index: 2 }, 'fader', 4, false, mixer.requestId());
    mixer.command(key, 4, refused, false);
    socket.receive({ type: 'error', scope: 'command', message: 'fora da faixa', request_id: refused.request_id });
    expect(key in mixer.overrides).toBe(false);
    expect(mixer.notices.map((n) => n.text)).toEqual(['fora da faixa']);
  });

  it('shows the console offline with its message and back online', async () => {
    const { mixer, socket } = await started(false);
    socket.receive({ ...STATE, type: 'state' });
    socket.receive({ type: 'connection_status', connected: false, message: 'timed out' });
    expect([mixer.status, mixer.statusMessage]).toEqual(['offline', 'timed out']);
    socket.receive({ type: 'connection_status', connected: true, message: '' });
    expect([mixer.status, mixer.statusMessage]).toEqual(['connected', '']);
    expect(socket.sent.filter((m) => m.type === 'sync')).toHaveLength(2);
  });

  it('asks for the PIN before anything else and tells a refused one plainly', async () => {
    const { mixer, socket } = await started(true);
    expect(socket.sent).toEqual([]);
    socket.receive({ type: 'auth_required' });
    expect(mixer.pinRequested).toBe(true);
    mixer.submitPin('1111');
    expect(socket.sent).toEqual([{ type: 'auth', pin: '1111' }, { type: 'sync', patches: true }]);
    vi.useFakeTimers();
    socket.close(4401);
    expect(mixer.pinError).toBe('PIN incorreto. Tente novamente.');
    expect(mixer.status).toBe('reconnecting');
    vi.useRealTimers();
  });

  it("admits a musician's socket without asking for the access PIN and stops when its credentials are refused", async () => {
    const asked = vi.fn();
    vi.stubGlobal('fetch', asked);
    const refused = vi.fn();
    const mixer = new Mixer('ws://test/ws?musico=1&id=a1&pin=2468', null, refused);
    mixer.start();
    await vi.waitFor(() => expect(FakeSocket.last).toBeDefined());
    const socket = FakeSocket.last!;
    socket.open();
    expect(asked).not.toHaveBeenCalled();
    expect(socket.sent).toEqual([{ type: 'sync', patches: true }]);
    vi.useFakeTimers();
    socket.close(4401);
    vi.advanceTimersByTime(10_000);
    vi.useRealTimers();
    await new Promise((resolve) => setTimeout(resolve, 50));
    expect(refused).toHaveBeenCalledOnce();
    expect(FakeSocket.last).toBe(socket);
  });

  it('opens no socket again once stopped', async () => {
    const { mixer, socket } = await started(false);
    vi.useFakeTimers();
    mixer.stop();
    socket.close(1006);
    vi.advanceTimersByTime(10_000);
    vi.useRealTimers();
    await new Promise((resolve) => setTimeout(resolve, 50));
    expect(FakeSocket.last).toBe(socket);
  });

  it('keeps the access PIN it was admitted with, and a new one from the settings', async () => {
    const { mixer, socket } = await started(true);
    socket.receive({ type: 'auth_required' });
    mixer.submitPin('1111');
    expect(mixer.accessPin).toBe('1111');
    mixer.rememberPin('2222');
    socket.close(1006);
    await vi.waitFor(() => expect(FakeSocket.last).not.toBe(socket), { timeout: 2000 });
    FakeSocket.last!.open();
    FakeSocket.last!.receive({ type: 'auth_required' });
    expect(FakeSocket.last!.sent[0]).toEqual({ type: 'auth', pin: '2222' });
  });
});
