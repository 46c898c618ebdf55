// Figures for the README: first state after navigation, meter drawing cost and rate, and the
// size of the built page. Budgets that depend on the machine's load are enforced when
// QELVO_PERF_BUDGETS=1 (an otherwise idle machine); the figures are always written to
// performance.json beside the screenshots.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { readdirSync, readFileSync, writeFileSync, mkdirSync } from 'node:fs';
import { gzipSync } from 'node:zlib';
import path from 'node:path';
import type { Browser } from 'playwright-core';
import { ARTIFACTS, launchBrowser, openPage, Service, Simulator, STATIC_DIR } from './harness';

const enforce = process.env.QELVO_PERF_BUDGETS === '1';
const figures: Record<string, unknown> = { binaries: process.env.QELVO_BIN_DIR ?? 'build-asan/bin' };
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

      const s = await openPage(browser, ctx.task.name, `${service.url}/`);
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
});
