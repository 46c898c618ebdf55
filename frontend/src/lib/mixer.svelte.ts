// The page's one control socket and what it knows of the console.
import { RevisionLedger } from './revision_ledger';
import type { StateDocument } from './strips';
import { resolveKey, type ControlKey } from './control_key';
import { clearMeters, drawMeters } from './meter_canvas';
import type { CommandMessage } from './messages';
import { applyPatch, type PatchOperation } from './json_patch';
import { forUser } from './service_texts';
import { OPEN_TIMEOUT_MS, reconnectDelay, REPLY_TIMEOUT_MS, WATCH_INTERVAL_MS, watchLink } from './link_watch';

export type LinkStatus = 'connecting' | 'connected' | 'offline' | 'reconnecting';

const SYNC_RETRY_MS = 1000;
const REFRESH_DEBOUNCE_MS = 400;
// A page on patches gets every change of the state document from the state loop; a hint
// that no patch follows within this time announced what only a full state carries (names,
// scenes), and only then is the whole state read again.
export const HINT_QUIET_MS = 2000;
const NOTICE_MS = 5000;
const AUTH_REFUSED = 4401;

export const NOT_SENT = 'Sem conexão com o serviço; o comando não foi enviado.';
export const NO_REPLY = 'O serviço não respondeu a tempo; o comando pode não ter chegado à mesa.';
export const LINK_LOST = 'A conexão com o serviço caiu antes da resposta; confira o valor na mesa.';
// Beside the status's own "Reconectando…".
export const SILENT_LINK = 'Sem sinal do serviço.';

// The service's answer to one command: its `ack`, or its `error` (or one of ours when the
// command never left the page, went unanswered or the socket dropped meanwhile).
export type Answer =
  | { type: 'ack'; request_id: string; control_revision?: number; message?: string }
  | { type: 'error'; request_id: string; message: string; scope?: string };

interface Waiting {
  sentAt: number;
  // The optimistic value it carries, for commands that set one.
  key?: ControlKey;
  resolve: (answer: Answer) => void;
}

export interface Scene {
  index: number;
  name: string;
}

export interface Notice {
  id: number;
  text: string;
}

type Listener = (message: Record<string, any>) => void;

export class Mixer {
  status = $state<LinkStatus>('connecting');
  statusMessage = $state('');
  doc = $state.raw<StateDocument | null>(null);
  names = $state.raw<Record<string, string>>({});
  scenes = $state.raw<Scene[]>([]);
  device = $state.raw<Record<string, any> | null>(null);
  overrides = $state<Record<ControlKey, unknown>>({});
  pinRequested = $state(false);
  pinError = $state('');
  notices = $state<Notice[]>([]);

  readonly ledger = new RevisionLedger();
  private socket: WebSocket | null = null;
  private attempt = 0;
  private nextRequest = 1;
  private nextNotice = 1;
  private pin: string | null = null;
  private pinSent = false;
  private reconnectTimer: ReturnType<typeof setTimeout> | null = null;
  private syncTimer: ReturnType<typeof setTimeout> | null = null;
  private refreshTimer: ReturnType<typeof setTimeout> | null = null;
  private hintTimer: ReturnType<typeof setTimeout> | null = null;
  private watchTimer: ReturnType<typeof setInterval> | null = null;
  private listeners = new Set<Listener>();
  private waiting = new Map<string, Waiting>();
  private consoleOffline = false;
  // What the watchdog looks at (see link_watch).
  private openingSince: number | null = null;
  private lastHeard = 0;
  private metersFlowing = false;
  private syncSentAt: number | null = null;
  private readonly revive = () => this.reviveNow();
  // The version of the state document this page holds: the service sends changes as patches
  // from it.
  private version: number | null = null;
  private stopped = false;

  // configUrl: where to ask whether an access PIN is configured; null for a musician's
  // socket, admitted by the credentials in its address. onRefused: the service closed the
  // socket for its credentials before any PIN was sent; without it the page tries again.
  constructor(
    private readonly url: string,
    private readonly configUrl: string | null,
    private readonly onRefused?: () => void,
  ) {}

  start(): void {
    this.watchTimer = setInterval(() => this.watch(), WATCH_INTERVAL_MS);
    globalThis.addEventListener?.('online', this.revive);
    globalThis.document?.addEventListener('visibilitychange', this.revive);
    void this.open();
  }

  // Ends the socket for good (a musician leaving the page's mix).
  stop(): void {
    this.stopped = true;
    for (const timer of [this.reconnectTimer, this.syncTimer, this.refreshTimer, this.hintTimer]) if (timer !== null) clearTimeout(timer);
    this.reconnectTimer = this.syncTimer = this.refreshTimer = this.hintTimer = null;
    if (this.watchTimer !== null) clearInterval(this.watchTimer);
    this.watchTimer = null;
    globalThis.removeEventListener?.('online', this.revive);
    globalThis.document?.removeEventListener('visibilitychange', this.revive);
    const socket = this.socket;
    this.socket = null;
    socket?.close();
    this.failWaiting(LINK_LOST);
  }

  // The access PIN this page was admitted with, for the settings' guarded requests.
  get accessPin(): string | null {
    return this.pin;
  }

  // A PIN changed in the settings: the next admission uses it.
  rememberPin(pin: string | null): void {
    this.pin = pin;
  }

  // Every message from the service, for parts of the page that wait for one reply.
  listen(listener: Listener): () => void {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  }

  requestId(): string {
    return `r${this.nextRequest++}`;
  }

  send(message: CommandMessage | Record<string, unknown>): boolean {
    if (!this.socket || this.socket.readyState !== WebSocket.OPEN) return false;
    this.socket.send(JSON.stringify(message));
    return true;
  }

  // The one way a command goes out: resolves to the service's answer, never rejects, and
  // never waits longer than REPLY_TIMEOUT_MS.
  request(message: CommandMessage): Promise<Answer> {
    return this.dispatch(message);
  }

  // A user's move: shown at once, sent, and reconciled with the state by revision; a refusal
  // puts the control back. claimed: the caller shows the refusal beside its control, else
  // it becomes a notice.
  command(key: ControlKey, value: unknown, message: CommandMessage, held: boolean, claimed = false): Promise<Answer> {
    const id = (message.request_id as string | undefined) ?? (message.request_id = this.requestId());
    this.ledger.local(key, value, id, held);
    this.overrides[key] = value;
    return this.dispatch(message, key).then((answer) => {
      if (answer.type === 'error' && !claimed && answer.message) this.notify(answer.message);
      return answer;
    });
  }

  private dispatch(message: CommandMessage, key?: ControlKey): Promise<Answer> {
    const id = (message.request_id as string | undefined) ?? (message.request_id = this.requestId());
    return new Promise<Answer>((resolve) => {
      this.waiting.set(id, { sentAt: performance.now(), key, resolve });
      if (!this.send(message)) this.settle({ type: 'error', request_id: id, message: NOT_SENT });
    });
  }

  // The answer to a waiting request: the ledger learns it at once (before any later state),
  // the caller in its own turn.
  private settle(answer: Answer): void {
    const entry = this.waiting.get(answer.request_id);
    if (!entry) return;
    this.waiting.delete(answer.request_id);
    if (entry.key !== undefined) {
      if (answer.type === 'ack') {
        if (typeof answer.control_revision === 'number') this.ledger.ack(answer.request_id, answer.control_revision);
      } else {
        this.revert(answer.request_id);
      }
    }
    entry.resolve(answer);
  }

  private failWaiting(text: string, olderThan = 0): void {
    const now = performance.now();
    for (const [id, entry] of [...this.waiting]) {
      if (now - entry.sentAt >= olderThan) this.settle({ type: 'error', request_id: id, message: text });
    }
  }

  // A drag in progress: shown at once, sent when the throttle lets it.
  hold(key: ControlKey, value: unknown): void {
    this.ledger.hold(key, value);
    this.overrides[key] = value;
  }

  submitPin(pin: string): void {
    this.pin = pin;
    this.pinError = '';
    this.pinRequested = false;
    this.pinSent = true;
    this.send({ type: 'auth', pin });
    this.sync();
  }

  notify(text: string): void {
    if (this.notices.some((n) => n.text === text)) return;
    const notice = { id: this.nextNotice++, text };
    this.notices.push(notice);
    setTimeout(() => {
      this.notices = this.notices.filter((n) => n.id !== notice.id);
    }, NOTICE_MS);
  }

  sync(): void {
    if (!this.send({ type: 'sync', patches: true })) return;
    this.syncSentAt ??= performance.now();
    if (!performance.getEntriesByName('qelvo-first-sync').length) performance.mark('qelvo-first-sync');
  }

  // With an access PIN the service waits for `auth` before anything else (a `sync` first
  // would close the socket), so ask whether one is configured before opening. Unanswered,
  // the page opens anyway: the service then asks for the PIN itself.
  private async pinConfigured(): Promise<boolean> {
    if (this.configUrl === null) return false;
    try {
      const answer = await fetch(this.configUrl, { cache: 'no-store', signal: AbortSignal.timeout(OPEN_TIMEOUT_MS) });
      return Boolean((await answer.json()).auth_required);
    } catch {
      return false;
    }
  }

  private async open(): Promise<void> {
    const needsPin = await this.pinConfigured();
    if (this.stopped || this.socket !== null) return;
    const socket = new WebSocket(this.url);
    this.socket = socket;
    this.openingSince = this.lastHeard = performance.now();
    this.metersFlowing = false;
    this.syncSentAt = null;
    socket.onopen = () => {
      if (this.socket !== socket) return;
      this.openingSince = null;
      this.lastHeard = performance.now();
      this.attempt = 0;
      this.pinSent = false;
      if (!needsPin) this.sync();
    };
    socket.onmessage = (event) => {
      if (this.socket !== socket || typeof event.data !== 'string') return;
      this.lastHeard = performance.now();
      let message: Record<string, any>;
      try {
        message = JSON.parse(event.data);
      } catch {
        return;
      }
      this.handle(message);
      for (const listener of this.listeners) listener(message);
    };
    socket.onclose = (event) => {
      if (this.socket !== socket) return;
      this.socket = null;
      this.dropped(event.code);
    };
  }

  // The watchdog's turn: a silent socket is dropped (its close handshake could take minutes
  // on a dead link, so the page stops waiting for it), and requests unanswered for too long
  // are given up.
  private watch(): void {
    const socket = this.socket;
    if (socket === null) return;
    const now = performance.now();
    let oldestRequest = this.syncSentAt;
    for (const entry of this.waiting.values()) if (oldestRequest === null || entry.sentAt < oldestRequest) oldestRequest = entry.sentAt;
    const verdict = watchLink({ now, openingSince: this.openingSince, lastHeard: this.lastHeard, metersFlowing: this.metersFlowing, oldestRequest });
    if (verdict !== 'alive') {
      this.socket = null;
      socket.onopen = socket.onmessage = socket.onclose = null;
      socket.close();
      this.dropped(1006, SILENT_LINK);
      return;
    }
    this.failWaiting(NO_REPLY, REPLY_TIMEOUT_MS);
  }

  // Back on the network, or back in front of the user: a page waiting to reconnect tries at
  // once, and an open socket is looked at now rather than at the next turn.
  private reviveNow(): void {
    if (this.stopped || globalThis.document?.visibilityState === 'hidden') return;
    if (this.reconnectTimer !== null) {
      clearTimeout(this.reconnectTimer);
      this.reconnectTimer = null;
      this.attempt = 0;
      void this.open();
    } else {
      this.watch();
    }
  }

  private dropped(code: number, text = ''): void {
    this.ledger.clear();
    this.overrides = {};
    this.failWaiting(LINK_LOST);
    this.metersFlowing = false;
    this.openingSince = this.syncSentAt = null;
    for (const timer of [this.syncTimer, this.refreshTimer, this.hintTimer]) if (timer !== null) clearTimeout(timer);
    this.syncTimer = this.refreshTimer = this.hintTimer = null;
    for (const listener of this.listeners) listener({ type: 'link_lost' });
    clearMeters();
    if (code === AUTH_REFUSED && !this.pinSent && this.onRefused) {
      this.status = 'offline';
      this.onRefused();
      return;
    }
    const wrongPin = code === AUTH_REFUSED && this.pinSent;
    if (wrongPin) {
      this.pin = null;
      this.pinError = 'PIN incorreto. Tente novamente.';
    }
    this.status = 'reconnecting';
    this.statusMessage = text;
    const delay = wrongPin ? 0 : reconnectDelay(this.attempt);
    if (!wrongPin) this.attempt += 1;
    this.reconnectTimer = setTimeout(() => {
      this.reconnectTimer = null;
      void this.open();
    }, delay);
  }

  private handle(message: Record<string, any>): void {
    switch (message.type) {
      case 'auth_required':
        if (this.pin !== null) {
          this.pinSent = true;
          this.send({ type: 'auth', pin: this.pin });
          this.sync();
        } else {
          this.pinRequested = true;
        }
        break;
      case 'state':
        this.syncSentAt = null;
        this.pinRequested = false;
        this.pinError = '';
        this.names = message.object_names ?? {};
        this.scenes = message.scenes ?? [];
        this.device = message.device ?? null;
        this.applyState(message);
        break;
      case 'state_update':
        // Until this page's own `state` arrives, an update may be decoded for a model the
        // service has not confirmed yet, and it carries no names.
        if (this.doc) this.applyState(message);
        break;
      case 'state_patch':
        this.applyPatchMessage(message);
        break;
      case 'sync_retry':
        this.syncSentAt = null;
        this.consoleOffline = Boolean(message.offline);
        if (this.consoleOffline) this.setOffline(forUser(message.message ?? ''));
        else if (!this.doc) this.status = 'connecting';
        if (this.syncTimer === null) {
          this.syncTimer = setTimeout(() => {
            this.syncTimer = null;
            this.sync();
          }, SYNC_RETRY_MS);
        }
        break;
      case 'connection_status':
        if (message.connected) {
          // Back from offline: the console may have changed meanwhile, names included.
          const wasOffline = this.consoleOffline;
          this.consoleOffline = false;
          if (this.doc) this.status = 'connected';
          this.statusMessage = '';
          if (wasOffline) this.sync();
        } else {
          this.consoleOffline = true;
          this.metersFlowing = false;
          clearMeters();
          if (message.expected) {
            this.status = 'reconnecting';
            this.statusMessage = forUser(message.message ?? '');
          } else {
            this.setOffline(forUser(message.message ?? ''));
          }
        }
        break;
      case 'meters':
        if (this.consoleOffline) break;
        this.metersFlowing = true;
        // Meters after a lost link: the service and the console are there again; the state
        // the page holds is being read anew.
        if (this.status === 'reconnecting' && this.doc) {
          this.status = 'connected';
          this.statusMessage = '';
        }
        drawMeters(message);
        break;
      case 'refresh_hint':
        this.hinted();
        break;
      case 'ack':
        if (typeof message.request_id === 'string') this.settle(message as Answer);
        break;
      case 'error':
        if (typeof message.request_id === 'string' && this.waiting.has(message.request_id)) {
          this.settle({ ...message, message: forUser(message.message ?? '') } as Answer);
        } else if (message.message && message.scope !== 'media_library') {
          this.notify(forUser(message.message));
        }
        break;
    }
  }

  private setOffline(text: string): void {
    this.status = 'offline';
    this.statusMessage = text;
  }

  private revert(requestId: string): void {
    const key = this.ledger.refuse(requestId);
    if (key !== undefined) delete this.overrides[key];
  }

  // Another command was applied somewhere. A page on patches sees its changes to the state
  // document in the patches that follow; only a hint with no patch after it (a name, a
  // scene's name) needs the full state. A page without patches rereads once the burst ends.
  private hinted(): void {
    if (this.version === null) {
      if (this.refreshTimer !== null) clearTimeout(this.refreshTimer);
      this.refreshTimer = setTimeout(() => {
        this.refreshTimer = null;
        this.sync();
      }, REFRESH_DEBOUNCE_MS);
      return;
    }
    this.hintTimer ??= setTimeout(() => {
      this.hintTimer = null;
      this.sync();
    }, HINT_QUIET_MS);
  }

  // A patch applies only to the document it was made from; anything else asks for the whole
  // state again (the service sends a whole update itself when it knows the page holds another).
  private applyPatchMessage(message: Record<string, any>): void {
    if (!this.doc || this.version === null || message.from !== this.version) {
      if (this.doc) this.sync();
      return;
    }
    let next: Record<string, any>;
    try {
      next = applyPatch(this.doc as Record<string, any>, message.ops as PatchOperation[]);
    } catch {
      this.sync();
      return;
    }
    this.applyState({ ...next, control_revision: message.control_revision, version: message.version });
  }

  private applyState(message: Record<string, any>): void {
    for (const timer of [this.syncTimer, this.hintTimer]) if (timer !== null) clearTimeout(timer);
    this.syncTimer = this.hintTimer = null;
    const revision = typeof message.control_revision === 'number' ? message.control_revision : 0;
    this.version = typeof message.version === 'number' ? message.version : null;
    this.doc = message;
    for (const key of Object.keys(this.overrides) as ControlKey[]) {
      if (this.ledger.accept(key, revision, resolveKey(message, key))) delete this.overrides[key];
    }
    if (!this.consoleOffline) {
      this.status = 'connected';
      this.statusMessage = '';
    }
    if (!performance.getEntriesByName('qelvo-first-state').length) performance.mark('qelvo-first-state');
  }
}

// The value a control shows: the user's own while it is pending, else the console's.
export function shown(mixer: Mixer, key: ControlKey, stateValue: unknown): unknown {
  return key in mixer.overrides ? mixer.overrides[key] : stateValue;
}
