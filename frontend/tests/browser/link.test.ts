// The control socket on a link that fails quietly, and what a button press costs the service
// when many pages are open.
import { afterAll, afterEach, beforeAll, describe, expect, it } from 'vitest';
import { mkdirSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import type { Browser } from 'playwright-core';
import { nameCommand } from '../../src/detail/detail_messages';
import { HINT_QUIET_MS } from '../../src/lib/mixer.svelte';
import { ARTIFACTS, COMMON, LinkProxy, launchBrowser, Stage, waitFor, type Session } from './harness';

const figures: Record<string, unknown> = {};
let browser: Browser;
const stage = new Stage();

beforeAll(async () => {
  browser = await launchBrowser();
});
afterAll(async () => {
  await browser?.close();
  mkdirSync(ARTIFACTS, { recursive: true });
  writeFileSync(path.join(ARTIFACTS, 'link.json'), `${JSON.stringify(figures, null, 2)}\n`);
  console.log('link figures', figures);
});
afterEach(() => stage.end());

const status = (s: Session) => s.page.locator('[data-status]').getAttribute('data-status');

describe('a link that fails quietly', () => {
  it('shows the loss within 1.5 s of the cut and is live within 2 s of the service being reachable', async (ctx) => {
    const sim = await stage.simulator(ctx.task.name, 'vantrel16');
    const service = await stage.service(sim.host);
    const proxy = await LinkProxy.start(service.port);
    stage.onEnd(() => proxy.stop());
    const s = await stage.page(browser, ctx.task.name, `${proxy.url}/`);
    await s.page.locator('[data-strip="input:1"]').waitFor();
    await waitFor('meters', () => s.log.received.some((m) => m.type === 'meters'));
    await waitFor('the connected status', async () => (await status(s)) === 'connected');

    const cutAt = Date.now();
    proxy.cut();
    await waitFor('the lost link shown', async () => (await status(s)) === 'reconnecting');
    const lossShownMs = Date.now() - cutAt;
    await s.shot('link-lost');
    await expect(s.page.locator('[data-status]').textContent()).resolves.toContain('Sem sinal do serviço');
    // The page is trying again, into a link that still answers nothing.
    await waitFor('a new connection held at the cut', () => proxy.waiting > 0);
    const statesBefore = s.log.received.filter((m) => m.type === 'state').length;

    const restoredAt = Date.now();
    proxy.restore();
    await waitFor('the page live again', async () => (await status(s)) === 'connected');
    const liveMs = Date.now() - restoredAt;
    await waitFor('a fresh state', () => s.log.received.filter((m) => m.type === 'state').length > statesBefore);
    const stateMs = Date.now() - restoredAt;
    figures.link_loss_shown_ms = lossShownMs;
    figures.live_after_restore_ms = liveMs;
    figures.state_after_restore_ms = stateMs;
    expect(lossShownMs).toBeLessThanOrEqual(1500);
    expect(liveMs).toBeLessThanOrEqual(2000);

    // Commands go through the new socket.
    const word = COMMON.inputBase(2) + COMMON.MUTE;
    const wasMuted = (await sim.get(word)) === 0;
    await s.page.locator('[data-strip="input:2"] button.mute').click();
    await waitFor('the mute on the console', async () => (await sim.get(word)) === (wasMuted ? 1 : 0));
    await s.shot('live-again');
  });
});

describe('parts of the page loaded on first use', () => {
  it('offer a reload when their code cannot be fetched (an update replaced it)', async (ctx) => {
    const { s } = await stage.mixer(browser, ctx.task.name);
    await s.page.locator('[data-strip="input:1"]').waitFor();
    await s.page.route(/\/assets\/Detail-[^/]*\.js$/, (route) => route.fulfill({ status: 404, body: '' }));
    await s.page.locator('[data-strip="input:1"] button.name').click();
    const failed = s.page.getByRole('alert').filter({ hasText: 'Não foi possível carregar esta parte da página' });
    await failed.waitFor();
    await s.shot('load-failed');
    await expect(failed.getByRole('button', { name: 'Recarregar a página' }).count()).resolves.toBe(1);
    await failed.getByRole('button', { name: 'Fechar' }).click();
    await failed.waitFor({ state: 'detached' });
  });
});

describe('refresh hints with many pages', () => {
  it('cost no full read when a patch carries the change, and one per page for a rename', async (ctx) => {
    const PAGES = 10;
    const sim = await stage.simulator(ctx.task.name, 'vantrel16');
    const service = await stage.service(sim.host);
    const pages: Session[] = [];
    for (let i = 0; i < PAGES; ++i) pages.push(await stage.page(browser, `${ctx.task.name}-${i}`, `${service.url}/`, { viewport: { width: 1024, height: 768 } }));
    for (const s of pages) await s.page.locator('[data-strip="input:1"]').waitFor();
    const syncs = () => pages.reduce((n, s) => n + s.log.sent.filter((m) => m.type === 'sync').length, 0);
    const hints = (s: Session) => s.log.received.filter((m) => m.type === 'refresh_hint').length;

    // A mute pressed on one page: every page gets the hint and the change as a patch.
    const syncsBefore = syncs();
    const hintsBefore = pages.map(hints);
    const word = COMMON.inputBase(2) + COMMON.MUTE;
    const wasMuted = (await sim.get(word)) === 0;
    await pages[0].page.locator('[data-strip="input:2"] button.mute').click();
    await waitFor('the hint on every page', () => pages.every((s, i) => hints(s) > hintsBefore[i]));
    const hintAt = Date.now();
    await waitFor('the mute on every page', async () => {
      for (const s of pages) if ((await s.page.locator('[data-strip="input:2"] button.mute').getAttribute('aria-pressed')) !== String(!wasMuted)) return false;
      return true;
    });
    // The window in which a page would sync for this hint, measured out in full.
    await waitFor('the hint window to close', () => Date.now() - hintAt > HINT_QUIET_MS + 1000);
    const muteSyncs = syncs() - syncsBefore;

    // A rename sent from outside the pages: no patch follows, so each page reads the names.
    const renameSyncsBefore = syncs();
    const rename = { ...nameCommand({ entity: 'input', index: 4 }, 3, 'Violão'), request_id: 'x1', live: false };
    const other = await stage.page(browser, `${ctx.task.name}-other`, `${service.url}/api/health`);
    await other.page.evaluate(
      ([url, text]) =>
        new Promise<void>((resolve, reject) => {
          const socket = new WebSocket(url);
          socket.onopen = () => socket.send(text);
          socket.onmessage = (event) => (JSON.parse(event.data).request_id === 'x1' ? resolve() : undefined);
          socket.onerror = () => reject(new Error('no socket'));
        }),
      [`ws://127.0.0.1:${service.port}/ws`, JSON.stringify(rename)] as const,
    );
    await waitFor('the new name on every page', async () => {
      for (const s of pages) if ((await s.page.locator('[data-strip="input:4"] .name').textContent()) !== 'Violão') return false;
      return true;
    });
    const renameSyncs = syncs() - renameSyncsBefore;
    figures.pages = PAGES;
    figures.full_reads_per_mute_hint = muteSyncs;
    figures.full_reads_per_rename_hint = renameSyncs;
    await pages[0].shot('renamed');
    expect(muteSyncs).toBe(0);
    expect(renameSyncs).toBe(PAGES);
  }, 120_000);
});
