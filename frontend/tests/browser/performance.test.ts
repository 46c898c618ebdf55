// Figures for the README: first state after navigation, meter drawing cost and rate, and the
// size of the built page. Budgets that depend on the machine's load are enforced when
// QELVO_PERF_BUDGETS=1 (an otherwise idle machine); the figures are always written to
// performance.json beside the screenshots.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { readdirSync, readFileSync, writeFileSync, mkdirSync } from 'node:fs';
import { gzipSync } from 'node:zlib';
import path from 'node:path';
import type { Browser } from 'playwright-core';
import { api, ARTIFACTS, launchBrowser, openPage, PHONE, Service, Simulator, STATIC_DIR, type Session } from './harness';

const enforce = process.env.QELVO_PERF_BUDGETS === '1';
// The measured pages run on a CPU this many times slower, as on a cheap phone.
const THROTTLE = Number(process.env.QELVO_CPU_THROTTLE ?? 4);
const figures: Record<string, unknown> = { binaries: process.env.QELVO_BIN_DIR ?? 'build-asan/bin', cpu_throttle: THROTTLE };
let browser: Browser;

beforeAll(async () => {
  browser = await launchBrowser();
});
afterAll(async () => {
  await browser?.close();
  mkdirSync(ARTIFACTS, { recursive: true });
  writeFileSync(path.join(ARTIFACTS, 'performance.json'), `${JSON.stringify(figures, null, 2)}\n`);
  console.log('front-end figures', figures);
});

function gzippedAsset(name: string): number {
  return gzipSync(readFileSync(path.join(STATIC_DIR, 'assets', name)), { level: 9 }).length;
}

// Opens the monitor on a phone and logs the musician in; the mix is on screen when it returns.
async function monitorLogin(name: string, service: Service, musician: string, pin = '', throttle = THROTTLE): Promise<Session> {
  const s = await openPage(browser, name, `${service.url}/monitor`, PHONE, throttle);
  await s.page.locator('.names button').filter({ hasText: musician }).click();
  if (pin) {
    await s.page.getByLabel('PIN', { exact: true }).fill(pin);
    await s.page.getByRole('button', { name: 'Entrar' }).click();
  }
  await s.page.locator('[data-source]').first().waitFor({ timeout: 60_000 });
  return s;
}

const LOGIN_MARKS = ['qelvo-login-start', 'qelvo-login-answer', 'qelvo-first-sync', 'qelvo-first-state', 'qelvo-monitor-rendered'];

async function loginMarks(s: Session): Promise<Record<string, number>> {
  return s.page.evaluate(
    (names) => Object.fromEntries(names.map((name) => [name, performance.getEntriesByName(name)[0]?.startTime ?? NaN])),
    LOGIN_MARKS,
  );
}

function since(marks: Record<string, number>, from: string, to: string): number {
  return Math.round(marks[to] - marks[from]);
}

function percentile(values: number[], p: number): number {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.floor((sorted.length - 1) * p))];
}

describe('front-end performance', () => {
  it('keeps the JavaScript and CSS within 150 KB gzipped', () => {
    const assets = path.join(STATIC_DIR, 'assets');
    const files = readdirSync(assets).filter((f) => f.endsWith('.js') || f.endsWith('.css'));
    expect(files.length).toBeGreaterThan(0);
    const gzipped = files.reduce((sum, f) => sum + gzipSync(readFileSync(path.join(assets, f)), { level: 9 }).length, 0);
    figures.gzipped_js_css_bytes = gzipped;
    expect(gzipped).toBeLessThanOrEqual(150 * 1024);
  });

  it('renders the first state soon after navigation and draws 32-channel meters cheaply', async (ctx) => {
    const sim = await Simulator.start(ctx.task.name, 'vantrel32');
    const service = await Service.start(sim.host);
    try {
      // A first page warms the service's console connection, as a running service has it.
      const warm = await openPage(browser, `${ctx.task.name}-warm`, `${service.url}/`);
      await warm.page.locator('[data-strip="input:32"]').waitFor({ timeout: 60_000 });
      await warm.context.close();

      const s = await openPage(browser, ctx.task.name, `${service.url}/`, {}, THROTTLE);
      await s.page.locator('[data-strip="input:32"]').waitFor({ timeout: 60_000 });
      const [firstSync, firstState] = await s.page.evaluate(() =>
        ['qelvo-first-sync', 'qelvo-first-state'].map((name) => performance.getEntriesByName(name)[0]?.startTime),
      );
      figures.navigation_to_first_state_ms = Math.round(firstState);
      // The page's own part (load, script, socket open) and the service's answer to `sync`.
      figures.navigation_to_sync_sent_ms = Math.round(firstSync);
      figures.sync_to_state_ms = Math.round(firstState - firstSync);
      await s.shot('vantrel32');

      const sample = await s.page.evaluate(
        () =>
          new Promise<{ measures: number[]; frames: number[]; updates: number }>((resolve) => {
            const measures: number[] = [];
            const frames: number[] = [];
            const observer = new PerformanceObserver((list) => {
              for (const entry of list.getEntriesByName('qelvo-meters')) measures.push(entry.duration);
            });
            observer.observe({ entryTypes: ['measure'] });
            let last = performance.now();
            const start = last;
            const frame = (now: number) => {
              frames.push(now - last);
              last = now;
              if (now - start < 3000) requestAnimationFrame(frame);
              else {
                observer.disconnect();
                resolve({ measures, frames, updates: measures.length });
              }
            };
            requestAnimationFrame(frame);
          }),
      );
      const median = percentile(sample.measures, 0.5);
      const p95 = percentile(sample.measures, 0.95);
      const frameBudget = percentile(sample.frames, 0.5) * 1.5;
      figures.meter_updates_per_second = Math.round((sample.updates / 3) * 10) / 10;
      figures.meter_script_ms = { median: +median.toFixed(3), p95: +p95.toFixed(3), max: +Math.max(...sample.measures).toFixed(3) };
      figures.frames = { count: sample.frames.length, late: sample.frames.filter((f) => f > frameBudget).length };
      expect(sample.updates).toBeGreaterThan(0);
      expect(median).toBeLessThanOrEqual(2);
      if (enforce) {
        expect(firstState).toBeLessThanOrEqual(500);
        expect(p95).toBeLessThanOrEqual(2);
        expect(sample.updates / 3).toBeGreaterThanOrEqual(19);
        expect(figures.frames).toMatchObject({ late: 0 });
      }
      await s.context.close();
    } finally {
      await service.stop();
      await sim.stop();
    }
  }, 180_000);

  it("keeps the monitor page within 60 KB gzipped and renders a musician's mix soon after login", async (ctx) => {
    const sim = await Simulator.start(ctx.task.name, 'vantrel16');
    const service = await Service.start(sim.host);
    try {
      const sources = Array.from({ length: 8 }, (_, i) => `input:${i + 1}`);
      await api(service, 'POST', '/api/musicos', { name: 'Ana', auxiliary: 2, sources, pin: '2468' });
      await api(service, 'POST', '/api/musicos', { name: 'Bia', auxiliary: 3, sources });
      // A first phone warms the service's console connection, as a running service has it.
      const warm = await monitorLogin(`${ctx.task.name}-warm`, service, 'Bia', '', 1);
      await warm.context.close();

      // Without a PIN, the page and the service's answer to `sync`; with one, the service
      // also hashes the PIN at the login and again when it admits the socket.
      const open = await monitorLogin(`${ctx.task.name}-no-pin`, service, 'Bia');
      const withoutPin = await loginMarks(open);
      await open.context.close();
      figures.monitor_without_pin = {
        login_request_ms: since(withoutPin, 'qelvo-login-start', 'qelvo-login-answer'),
        login_to_first_render_ms: since(withoutPin, 'qelvo-login-answer', 'qelvo-monitor-rendered'),
      };

      const phone = await monitorLogin(ctx.task.name, service, 'Ana', '2468');
      await phone.shot('mix');
      const marks = await loginMarks(phone);
      // Every script and style sheet the page fetched, lazy chunks included.
      const files = await phone.page.evaluate(() => [
        ...new Set(
          performance
            .getEntriesByType('resource')
            .map((entry) => new URL(entry.name).pathname.match(/^\/assets\/(.+\.(?:js|css))$/)?.[1])
            .filter((name): name is string => Boolean(name)),
        ),
      ]);
      figures.monitor_files = files;
      figures.monitor_gzipped_js_css_bytes = files.reduce((sum, f) => sum + gzippedAsset(f), 0);
      figures.monitor_with_pin = {
        login_request_ms: since(marks, 'qelvo-login-start', 'qelvo-login-answer'),
        login_to_first_render_ms: since(marks, 'qelvo-login-answer', 'qelvo-monitor-rendered'),
        login_to_socket_open_ms: since(marks, 'qelvo-login-answer', 'qelvo-first-sync'),
        sync_to_state_ms: since(marks, 'qelvo-first-sync', 'qelvo-first-state'),
        state_to_render_ms: since(marks, 'qelvo-first-state', 'qelvo-monitor-rendered'),
      };
      await phone.context.close();

      expect(files.some((f) => f.startsWith('mixer_start'))).toBe(false);
      expect(figures.monitor_gzipped_js_css_bytes).toBeLessThanOrEqual(60 * 1024);
      expect(marks['qelvo-monitor-rendered']).toBeGreaterThan(marks['qelvo-login-answer']);
      if (enforce) {
        expect(since(marks, 'qelvo-login-answer', 'qelvo-monitor-rendered')).toBeLessThanOrEqual(300);
        expect(since(withoutPin, 'qelvo-login-answer', 'qelvo-monitor-rendered')).toBeLessThanOrEqual(300);
      }
    } finally {
      await service.stop();
      await sim.stop();
    }
  }, 180_000);
});
