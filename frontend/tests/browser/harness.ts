// Runs the real service and the console simulator on loopback for one browser test, and a
// headless Debian Chromium driven by playwright-core.
import { spawn, type ChildProcessWithoutNullStreams } from 'node:child_process';
import { createHash } from 'node:crypto';
import { existsSync, mkdirSync, mkdtempSync, rmSync } from 'node:fs';
import { connect, createServer, type Server, type Socket } from 'node:net';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { createInterface } from 'node:readline';
import { fileURLToPath } from 'node:url';
import {
  chromium,
  type Browser,
  type BrowserContext,
  type BrowserContextOptions,
  type Page,
  type WebSocket as PageSocket,
} from 'playwright-core';

export const ROOT = fileURLToPath(new URL('../../..', import.meta.url));
export const BIN_DIR = process.env.QELVO_BIN_DIR ?? path.join(ROOT, 'build-asan/bin');
export const CHROMIUM = process.env.QELVO_CHROMIUM ?? '/usr/bin/chromium';
export const ARTIFACTS = process.env.QELVO_BROWSER_ARTIFACTS ?? path.join(ROOT, 'build-asan/browser-artifacts');
export const STATIC_DIR = path.join(ROOT, 'resources/static');

function sleep(ms: number): Promise<void> {
  return new Promise((resolve) => setTimeout(resolve, ms));
}

export async function waitFor<T>(what: string, probe: () => Promise<T | undefined> | T | undefined, timeoutMs = 20_000): Promise<T> {
  const end = Date.now() + timeoutMs;
  for (;;) {
    const value = await probe();
    if (value !== undefined && value !== false) return value;
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await sleep(25);
  }
}

// A loopback address of the test's own, outside the range the C++ tests derive theirs from.
function loopbackFor(name: string, attempt: number): string {
  const hash = createHash('sha256').update(`${name}#${attempt}`).digest();
  return `127.${220 + (hash[0] % 30)}.${hash[1]}.${1 + (hash[2] % 250)}`;
}

async function freePort(): Promise<number> {
  return new Promise((resolve, reject) => {
    const server = createServer();
    server.once('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const address = server.address();
      server.close(() => resolve(typeof address === 'object' && address ? address.port : 0));
    });
  });
}

export class Simulator {
  private replies: ((line: string) => void)[] = [];
  private exited = false;

  private constructor(
    readonly host: string,
    private readonly child: ChildProcessWithoutNullStreams,
  ) {
    createInterface({ input: child.stdout }).on('line', (line) => this.replies.shift()?.(line));
    child.on('exit', () => {
      this.exited = true;
      for (const reply of this.replies.splice(0)) reply('error: simulator ended');
    });
  }

  // On the given loopback address, else on one derived from the test's name.
  static async start(name: string, model: string, givenHost?: string): Promise<Simulator> {
    for (let attempt = 0; attempt < (givenHost ? 1 : 5); ++attempt) {
      const host = givenHost ?? loopbackFor(name, attempt);
      const child = spawn(
        path.join(BIN_DIR, 'qelvo-console-sim'),
        ['--model', model, '--host', host, '--port', '8088', '--stdin-control', '--log-level', 'error'],
        { stdio: 'pipe' },
      );
      const sim = new Simulator(host, child);
      const reply = await sim.control('get 4979').catch(() => 'error');
      if (!reply.startsWith('error')) return sim;
      await sim.stop();
    }
    throw new Error('no free loopback address for the console simulator');
  }

  // One text control command and its one-line reply.
  control(command: string): Promise<string> {
    if (this.exited) return Promise.reject(new Error('simulator ended'));
    return new Promise((resolve) => {
      this.replies.push(resolve);
      this.child.stdin.write(`${command}\n`);
    });
  }

  async get(parameter: number): Promise<number> {
    const reply = await this.control(`get ${parameter}`);
    const value = Number(reply);
    if (!Number.isInteger(value)) throw new Error(`simulator answered "${reply}" to get ${parameter}`);
    return value;
  }

  async stop(): Promise<void> {
    if (this.exited) return;
    const ended = new Promise((resolve) => this.child.once('exit', resolve));
    this.child.kill('SIGTERM');
    await Promise.race([ended, sleep(3000)]);
    if (!this.exited) this.child.kill('SIGKILL');
  }
}

export class Service {
  private constructor(
    readonly port: number,
    private readonly child: ChildProcessWithoutNullStreams,
    private readonly dataDir: string,
  ) {}

  get url(): string {
    return `http://127.0.0.1:${this.port}`;
  }

  // On the given port (to restart a service where a page expects it), else on a free one.
  static async start(consoleHost: string, env: Record<string, string> = {}, givenPort?: number): Promise<Service> {
    if (!existsSync(path.join(STATIC_DIR, 'index.html'))) throw new Error('front-end not built: run npm run build');
    const dataDir = mkdtempSync(path.join(tmpdir(), 'qelvo-browser-'));
    const port = givenPort ?? (await freePort());
    const child = spawn(path.join(BIN_DIR, 'qelvo-mixer-server'), [], {
      stdio: 'pipe',
      env: {
        PATH: process.env.PATH ?? '',
        HOME: dataDir,
        ASAN_OPTIONS: process.env.ASAN_OPTIONS ?? 'detect_leaks=0',
        QELVO_MIXER_HOST: consoleHost,
        QELVO_MIXER_PORT: String(port),
        QELVO_MIXER_DATA_DIR: dataDir,
        QELVO_MIXER_LOG_DIR: path.join(dataDir, 'logs'),
        QELVO_MIXER_RESOURCE_DIR: path.join(ROOT, 'resources'),
        ...env,
      },
    });
    child.stdout.resume();
    child.stderr.resume();
    const service = new Service(port, child, dataDir);
    await waitFor('the service to answer /api/health', async () => {
      if (child.exitCode !== null) throw new Error(`qelvo-mixer-server ended with ${child.exitCode}`);
      try {
        return (await fetch(`${service.url}/api/health`)).ok || undefined;
      } catch {
        return undefined;
      }
    }, 30_000);
    return service;
  }

  async stop(): Promise<void> {
    if (this.child.exitCode === null) {
      const ended = new Promise((resolve) => this.child.once('exit', resolve));
      this.child.kill('SIGTERM');
      await Promise.race([ended, sleep(5000)]);
      if (this.child.exitCode === null) this.child.kill('SIGKILL');
    }
    rmSync(this.dataDir, { recursive: true, force: true });
  }
}

// A TCP relay between the browser and the service that can go silent the way stage Wi-Fi
// does: cut() stops every byte both ways without closing anything, and holds new
// connections unanswered; restore() lets the held ones through and relays again.
export class LinkProxy {
  private cutOff = false;
  private pairs: { client: Socket; upstream: Socket }[] = [];
  private held: Socket[] = [];
  private everything: Socket[] = [];

  private constructor(
    private readonly server: Server,
    readonly port: number,
    private readonly targetPort: number,
  ) {
    server.on('connection', (client) => {
      this.everything.push(client);
      client.on('error', () => {});
      client.pause();
      if (this.cutOff) this.held.push(client);
      else this.relay(client);
    });
  }

  static async start(targetPort: number): Promise<LinkProxy> {
    const server = createServer({ pauseOnConnect: true });
    await new Promise<void>((resolve) => server.listen(0, '127.0.0.1', resolve));
    const address = server.address();
    return new LinkProxy(server, typeof address === 'object' && address ? address.port : 0, targetPort);
  }

  get url(): string {
    return `http://127.0.0.1:${this.port}`;
  }

  // Connections that arrived while cut and are still waiting.
  get waiting(): number {
    return this.held.filter((c) => !c.destroyed).length;
  }

  cut(): void {
    this.cutOff = true;
    for (const { client, upstream } of this.pairs) {
      client.unpipe(upstream);
      upstream.unpipe(client);
      client.pause();
      upstream.pause();
    }
    this.pairs = [];
  }

  restore(): void {
    this.cutOff = false;
    for (const client of this.held.splice(0)) if (!client.destroyed) this.relay(client);
  }

  async stop(): Promise<void> {
    for (const socket of this.everything) socket.destroy();
    await new Promise((resolve) => this.server.close(resolve));
  }

  private relay(client: Socket): void {
    const upstream = connect(this.targetPort, '127.0.0.1');
    this.everything.push(upstream);
    upstream.on('error', () => client.destroy());
    client.on('close', () => upstream.destroy());
    upstream.on('close', () => client.destroy());
    client.pipe(upstream);
    upstream.pipe(client);
    client.resume();
    this.pairs.push({ client, upstream });
  }
}

// launch() gives every browser a fresh temporary profile (--user-data-dir) of its own and
// removes it when the browser closes.
export async function launchBrowser(): Promise<Browser> {
  return chromium.launch({
    executablePath: CHROMIUM,
    headless: true,
    args: [
      '--no-sandbox',
      '--disable-gpu',
      '--disable-background-networking',
      '--disable-component-update',
      '--disable-sync',
      '--no-first-run',
    ],
  });
}

// Every JSON message of the page's control socket, both ways.
export class SocketLog {
  received: Record<string, any>[] = [];
  sent: Record<string, any>[] = [];

  constructor(page: Page) {
    page.on('websocket', (socket: PageSocket) => {
      socket.on('framereceived', (frame) => this.push(this.received, frame.payload));
      socket.on('framesent', (frame) => this.push(this.sent, frame.payload));
    });
  }

  private push(list: Record<string, any>[], payload: string | Buffer): void {
    try {
      list.push(JSON.parse(String(payload)));
    } catch {
      // not JSON: nothing the tests look at
    }
  }

  // The service's reply (ack or error) to the last command of this type the page sent.
  async replyTo(type: string): Promise<Record<string, any>> {
    const request = await waitFor(`a ${type} message from the page`, () =>
      [...this.sent].reverse().find((m) => m.type === type && m.request_id),
    );
    return waitFor(`the reply to ${type}`, () =>
      this.received.find((m) => (m.type === 'ack' || m.type === 'error') && m.request_id === request.request_id),
    );
  }
}

export interface Session {
  context: BrowserContext;
  page: Page;
  log: SocketLog;
  shot: (label: string) => Promise<void>;
}

// A phone held upright: touch, a small screen, a high pixel density.
export const PHONE = { viewport: { width: 390, height: 844 }, isMobile: true, hasTouch: true, deviceScaleFactor: 3 };

// cpuThrottle: how many times slower the page's CPU runs (DevTools' emulation of a slow
// phone), from before the page loads.
export async function openPage(
  browser: Browser,
  testName: string,
  url: string,
  device: BrowserContextOptions = {},
  cpuThrottle = 1,
): Promise<Session> {
  const context = await browser.newContext({ viewport: { width: 1600, height: 900 }, ...device });
  const page = await context.newPage();
  if (cpuThrottle > 1) await (await context.newCDPSession(page)).send('Emulation.setCPUThrottlingRate', { rate: cpuThrottle });
  const log = new SocketLog(page);
  const folder = path.join(ARTIFACTS, testName.replace(/[^A-Za-z0-9._-]+/g, '_'));
  mkdirSync(folder, { recursive: true });
  let count = 0;
  const shot = async (label: string) => {
    count += 1;
    await page.screenshot({ path: path.join(folder, `${String(count).padStart(2, '0')}-${label}.png`) }).catch(() => {});
  };
  await page.goto(url);
  return { context, page, log, shot };
}

// Everything one test started, ended after it: pages (each with a last screenshot), then
// services, then simulators, then whatever else the test handed over.
export class Stage {
  private sessions: Session[] = [];
  private services: Service[] = [];
  private sims: Simulator[] = [];
  private others: (() => unknown)[] = [];

  async simulator(testName: string, model: string, host?: string): Promise<Simulator> {
    const sim = await Simulator.start(testName, model, host);
    this.sims.push(sim);
    return sim;
  }

  async service(consoleHost: string, env: Record<string, string> = {}): Promise<Service> {
    const service = await Service.start(consoleHost, env);
    this.services.push(service);
    return service;
  }

  async page(browser: Browser, testName: string, url: string, device: BrowserContextOptions = {}): Promise<Session> {
    const session = await openPage(browser, testName, url, device);
    this.sessions.push(session);
    return session;
  }

  // The usual start of a test of the engineer's view: a simulated console, the service and a
  // page on it. query: what follows the page's path ("?desktop=1").
  async mixer(
    browser: Browser,
    testName: string,
    options: { model?: string; env?: Record<string, string>; device?: BrowserContextOptions; query?: string } = {},
  ): Promise<{ sim: Simulator; service: Service; s: Session }> {
    const sim = await this.simulator(testName, options.model ?? 'vantrel16');
    const service = await this.service(sim.host, options.env);
    const s = await this.page(browser, testName, `${service.url}/${options.query ?? ''}`, options.device);
    return { sim, service, s };
  }

  onEnd(end: () => unknown): void {
    this.others.push(end);
  }

  async end(): Promise<void> {
    for (const s of this.sessions.splice(0)) {
      await s.shot('end');
      await s.context.close();
    }
    for (const service of this.services.splice(0)) await service.stop();
    for (const sim of this.sims.splice(0)) await sim.stop();
    for (const end of this.others.splice(0)) await end();
  }
}

// The console's parameter numbers the tests check, for the common layout.
export const COMMON = {
  inputBase: (channel: number) => 66 + (channel - 1) * 62,
  FADER: 10,
  MUTE: 8,
  AUX_SEND: (aux: number) => 11 + aux - 1,
};

// The strips are on the page (the first state arrived).
export async function stripsShown(s: Session): Promise<void> {
  await s.page.locator('[data-strip="input:1"]').waitFor();
}

export const fader = (page: Page, stripId: string) => page.locator(`[data-strip="${stripId}"] [role="slider"]`);

export async function faderDb(page: Page, stripId: string): Promise<number> {
  return Number(await fader(page, stripId).getAttribute('aria-valuenow'));
}

// Drags a fader by its cap to a dB value, in small steps like a finger.
export async function dragFader(page: Page, stripId: string, db: number): Promise<void> {
  const { dbToPosition } = await import('../../src/lib/db_scale');
  const travel = page.locator(`[data-strip="${stripId}"] .travel`);
  const box = await travel.boundingBox();
  if (!box) throw new Error(`no fader for ${stripId}`);
  const fromDb = await faderDb(page, stripId);
  const x = box.x + box.width / 2;
  const y = (value: number) => box.y + box.height * (1 - dbToPosition(value));
  await page.mouse.move(x, y(fromDb));
  await page.mouse.down();
  await page.mouse.move(x, y(db), { steps: 12 });
  await page.mouse.up();
}

// A finger's swipe from one point to another, as the phone's touch screen reports it.
export async function swipe(page: Page, from: { x: number; y: number }, to: { x: number; y: number }, steps = 12): Promise<void> {
  const cdp = await page.context().newCDPSession(page);
  const point = (t: number) => [{ x: from.x + (to.x - from.x) * t, y: from.y + (to.y - from.y) * t }];
  await cdp.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: point(0) });
  for (let i = 1; i <= steps; ++i) {
    await cdp.send('Input.dispatchTouchEvent', { type: 'touchMove', touchPoints: point(i / steps) });
    await sleep(16);
  }
  await cdp.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
  await cdp.detach();
}

// The service's JSON API, as the tests set things up beside the page.
export async function api(service: Service, method: string, route: string, body?: unknown, pin?: string): Promise<Record<string, any>> {
  const headers: Record<string, string> = { 'Content-Type': 'application/json' };
  if (pin) headers['X-Qelvo-Pin'] = pin;
  const response = await fetch(`${service.url}${route}`, { method, headers, body: body === undefined ? undefined : JSON.stringify(body) });
  const answer = await response.json();
  if (!response.ok) throw new Error(`${method} ${route} answered ${response.status}: ${JSON.stringify(answer)}`);
  return answer;
}
