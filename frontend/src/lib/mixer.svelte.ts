// The page's one control socket and what it knows of the console.
import { RevisionLedger } from './revision_ledger';
import { stateValue, type StateDocument } from './strips';
import { clearMeters, drawMeters } from './meter_canvas';
import type { CommandMessage } from './messages';
import { applyPatch, type PatchOperation } from './json_patch';

export type LinkStatus = 'connecting' | 'connected' | 'offline' | 'reconnecting';

export const RECONNECT_DELAYS_MS = [250, 500, 1000, 2000, 4000, 5000];
const SYNC_RETRY_MS = 1000;
const REFRESH_DEBOUNCE_MS = 400;
const NOTICE_MS = 5000;
const AUTH_REFUSED = 4401;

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
  overrides = $state<Record<string, unknown>>({});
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
  private listeners = new Set<Listener>();
  private consoleOffline = false;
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
    void this.open();
  }

  // Ends the socket for good (a musician leaving the page's mix).
  stop(): void {
    this.stopped = true;
    for (const timer of [this.reconnectTimer, this.syncTimer, this.refreshTimer]) if (timer !== null) clearTimeout(timer);
    this.reconnectTimer = this.syncTimer = this.refreshTimer = null;
    const socket = this.socket;
    this.socket = null;
    socket?.close();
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

  // A user's move: shown at once, sent, and reconciled with the state by revision.
  command(key: string, value: unknown, message: CommandMessage, held: boolean): void {
    const id = message.request_id as string;
    this.ledger.local(key, value, id, held);
    this.overrides[key] = value;
    if (!this.send(message)) this.revert(id, 'Sem conexão com o serviço; o comando não foi enviado.');
  }

  // A drag in progress: shown at once, sent when the throttle lets it.
  hold(key: string, value: unknown): void {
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
    if (this.send({ type: 'sync', patches: true }) && !performance.getEntriesByName('qelvo-first-sync').length)
      performance.mark('qelvo-first-sync');
  }

  // With an access PIN the service waits for `auth` before anything else (a `sync` first
  // would close the socket), so ask whether one is configured before opening.
  private async pinConfigured(): Promise<boolean> {
    if (this.configUrl === null) return false;
    try {
      const answer = await fetch(this.configUrl, { cache: 'no-store' });
      return Boolean((await answer.json()).auth_required);
    } catch {
      return false;
    }
  }

  private async open(): Promise<void> {
    const needsPin = await this.pinConfigured();
    if (this.stopped) return;
    const socket = new WebSocket(this.url);
    this.socket = socket;
    socket.onopen = () => {
      this.attempt = 0;
      this.pinSent = false;
      if (!needsPin) this.sync();
    };
    socket.onmessage = (event) => {
      if (typeof event.data !== 'string') return;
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

  private dropped(code: number): void {
    this.ledger.clear();
    this.overrides = {};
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
    this.statusMessage = '';
    const delay = wrongPin ? 0 : RECONNECT_DELAYS_MS[Math.min(this.attempt, RECONNECT_DELAYS_MS.length - 1)];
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
        this.consoleOffline = Boolean(message.offline);
        if (this.consoleOffline) this.setOffline(message.message ?? '');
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
          clearMeters();
          if (message.expected) {
            this.status = 'reconnecting';
            this.statusMessage = message.message ?? '';
          } else {
            this.setOffline(message.message ?? '');
          }
        }
        break;
      case 'meters':
        if (!this.consoleOffline) drawMeters(message);
        break;
      case 'refresh_hint':
        // Names, colours and scenes come only with a full state: reread it once the burst of
        // changes is over.
        if (this.refreshTimer !== null) clearTimeout(this.refreshTimer);
        this.refreshTimer = setTimeout(() => {
          this.refreshTimer = null;
          this.sync();
        }, REFRESH_DEBOUNCE_MS);
        break;
      case 'ack':
        if (typeof message.request_id === 'string' && typeof message.control_revision === 'number')
          this.ledger.ack(message.request_id, message.control_revision);
        break;
      case 'error':
        if (message.scope === 'command' && typeof message.request_id === 'string') {
          this.revert(message.request_id, message.message ?? '');
        } else if (message.message) {
          this.notify(message.message);
        }
        break;
    }
  }

  private setOffline(text: string): void {
    this.status = 'offline';
    this.statusMessage = text;
  }

  private revert(requestId: string, text: string): void {
    const key = this.ledger.refuse(requestId);
    if (key !== undefined) delete this.overrides[key];
    if (text) this.notify(text);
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
    if (this.syncTimer !== null) {
      clearTimeout(this.syncTimer);
      this.syncTimer = null;
    }
    const revision = typeof message.control_revision === 'number' ? message.control_revision : 0;
    this.version = typeof message.version === 'number' ? message.version : null;
    this.doc = message;
    for (const key of Object.keys(this.overrides)) {
      if (this.ledger.accept(key, revision, stateValue(message, key))) delete this.overrides[key];
    }
    if (!this.consoleOffline) {
      this.status = 'connected';
      this.statusMessage = '';
    }
    if (!performance.getEntriesByName('qelvo-first-state').length) performance.mark('qelvo-first-state');
  }
}

// The value a control shows: the user's own while it is pending, else the console's.
export function shown(mixer: Mixer, key: string, stateValue: unknown): unknown {
  return key in mixer.overrides ? mixer.overrides[key] : stateValue;
}
