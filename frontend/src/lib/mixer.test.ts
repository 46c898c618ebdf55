import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { Mixer } from './mixer.svelte';
import { controlKey, controlMessage } from './messages';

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
    expect(mixer.doc?.inputs?.[0].fader).toBe(-5);
    expect(mixer.names).toEqual({ '0': 'Bumbo' });
    expect(mixer.status).toBe('connected');
  });

  it('applies patches from the version it holds and syncs again on any other', async () => {
    const { mixer, socket } = await started(false);
    socket.receive({ ...STATE, type: 'state', version: 3 });
    socket.receive({ type: 'state_patch', control_revision: 5, from: 3, version: 4, ops: [{ op: 'replace', path: '/inputs/1/fader', value: 7 }] });
    expect(mixer.doc?.inputs?.[1].fader).toBe(7);
    expect(mixer.doc?.control_revision).toBe(5);
    expect(mixer.names).toEqual({ '0': 'Bumbo' });
    // A whole update resets the version; a patch from another one is not applied.
    socket.receive({ ...STATE, type: 'state_update', control_revision: 6, version: 9 });
    socket.receive({ type: 'state_patch', control_revision: 7, from: 4, version: 5, ops: [{ op: 'replace', path: '/inputs/0/fader', value: 1 }] });
    expect(mixer.doc?.inputs?.[0].fader).toBe(-5);
    expect(socket.sent.at(-1)).toEqual({ type: 'sync', patches: true });
  });

  it('keeps the user value against an older state and puts it back on an error', async () => {
    const { mixer, socket } = await started(false);
    socket.receive({ ...STATE, type: 'state' });
    const key = controlKey({ entity: 'input', index: 2 }, 'fader');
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
    // The strip shows no text of its own: the refusal becomes a notice.
    await new Promise((resolve) => setTimeout(resolve, 0));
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

describe('a link that dies quietly', () => {
  const clock = { toFake: ['setTimeout', 'clearTimeout', 'setInterval', 'clearInterval', 'performance'] as const };

  async function live(): Promise<{ mixer: Mixer; socket: FakeSocket }> {
    const { mixer, socket } = await started(false);
    socket.receive({ ...STATE, type: 'state', version: 1 });
    socket.receive({ type: 'meters' });
    return { mixer, socket };
  }

  it('shows the loss within a second and a half of the last meters and opens a new socket', async () => {
    vi.useFakeTimers({ toFake: [...clock.toFake] });
    try {
      const { mixer, socket } = await live();
      vi.advanceTimersByTime(900);
      socket.receive({ type: 'meters' });
      vi.advanceTimersByTime(900);
      expect(mixer.status).toBe('connected');
      vi.advanceTimersByTime(600);
      expect(mixer.status).toBe('reconnecting');
      expect(mixer.statusMessage).toBe('Sem sinal do serviço.');
      vi.advanceTimersByTime(250);
      await vi.waitFor(() => expect(FakeSocket.last).not.toBe(socket));
      // The new socket's meters show the page live again; the old one is ignored.
      FakeSocket.last!.open();
      socket.receive({ type: 'meters' });
      expect(mixer.status).toBe('reconnecting');
      FakeSocket.last!.receive({ type: 'meters' });
      expect(mixer.status).toBe('connected');
    } finally {
      vi.useRealTimers();
    }
  });

  it('gives up an unanswered command, and fails the waiting ones when the socket drops', async () => {
    vi.useFakeTimers({ toFake: [...clock.toFake] });
    try {
      const { mixer, socket } = await live();
      const key = controlKey({ entity: 'input', index: 1 }, 'mute');
      const unanswered = mixer.command(key, true, controlMessage({ entity: 'input', index: 1 }, 'mute', true, false, mixer.requestId()), false, true);
      for (let t = 0; t < 8200; t += 200) {
        vi.advanceTimersByTime(200);
        socket.receive({ type: 'meters' });
      }
      await expect(unanswered).resolves.toMatchObject({ type: 'error', message: 'O serviço não respondeu a tempo; o comando pode não ter chegado à mesa.' });
      expect(key in mixer.overrides).toBe(false);
      expect(mixer.notices).toEqual([]);

      const dropped = mixer.request({ type: 'scene', action: 'call', index: 2 });
      socket.close(1006);
      await expect(dropped).resolves.toMatchObject({ type: 'error', message: 'A conexão com o serviço caiu antes da resposta; confira o valor na mesa.' });
      await expect(mixer.request({ type: 'scene', action: 'call', index: 2 })).resolves.toMatchObject({
        type: 'error',
        message: 'Sem conexão com o serviço; o comando não foi enviado.',
      });
    } finally {
      vi.useRealTimers();
    }
  });

  it('takes a socket that does not open within three seconds as lost', async () => {
    vi.stubGlobal('fetch', async () => ({ json: async () => ({ auth_required: false }) }));
    vi.useFakeTimers({ toFake: [...clock.toFake] });
    try {
      const mixer = new Mixer('ws://test/ws', '/api/config');
      mixer.start();
      await vi.waitFor(() => expect(FakeSocket.last).toBeDefined());
      const hanging = FakeSocket.last!;
      vi.advanceTimersByTime(3300);
      expect(mixer.status).toBe('reconnecting');
      vi.advanceTimersByTime(250);
      await vi.waitFor(() => expect(FakeSocket.last).not.toBe(hanging));
      mixer.stop();
    } finally {
      vi.useRealTimers();
    }
  });
});

describe('refresh hints', () => {
  it('need no full state when a patch follows, and one when none does', async () => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'setInterval', 'clearInterval', 'performance'] });
    try {
      const { socket } = await started(false);
      socket.receive({ ...STATE, type: 'state', version: 3 });
      const syncs = () => socket.sent.filter((m) => m.type === 'sync').length;
      const meters = (ms: number) => {
        for (let t = 0; t < ms; t += 100) {
          vi.advanceTimersByTime(100);
          socket.receive({ type: 'meters' });
        }
      };
      expect(syncs()).toBe(1);
      // A mute pressed elsewhere: its change comes as a patch.
      socket.receive({ type: 'refresh_hint' });
      meters(300);
      socket.receive({ type: 'state_patch', control_revision: 5, from: 3, version: 4, ops: [{ op: 'replace', path: '/inputs/0/fader', value: 1 }] });
      meters(5000);
      expect(syncs()).toBe(1);
      // A rename elsewhere: no patch follows, and the names come with a full state.
      socket.receive({ type: 'refresh_hint' });
      socket.receive({ type: 'refresh_hint' });
      meters(1900);
      expect(syncs()).toBe(1);
      meters(200);
      expect(syncs()).toBe(2);
    } finally {
      vi.useRealTimers();
    }
  });
});
