import { afterAll, afterEach, beforeAll, describe, expect, it, type TestContext } from 'vitest';
import type { Browser } from 'playwright-core';
import { COMMON, dragFader, fader, faderDb, launchBrowser, Service, Simulator, Stage, stripsShown, waitFor, type Session } from './harness';

let browser: Browser;
const stage = new Stage();
let sim: Simulator | undefined;
let service: Service | undefined;

beforeAll(async () => {
  browser = await launchBrowser();
});
afterAll(async () => {
  await browser?.close();
});
afterEach(async () => {
  await stage.end();
  service = sim = undefined;
});

async function start(ctx: TestContext, model: string, env: Record<string, string> = {}, query = ''): Promise<Session> {
  const started = await stage.mixer(browser, ctx.task.name, { model, env, query });
  ({ sim, service } = started);
  return started.s;
}

async function waitForStrips(s: Session): Promise<void> {
  await stripsShown(s);
  await s.shot('state');
}

// The service's acknowledgement of the page's last command of this type.
async function acknowledged(s: Session, type: string): Promise<Record<string, any>> {
  const reply = await s.log.replyTo(type);
  expect(reply, JSON.stringify(reply)).toMatchObject({ type: 'ack' });
  return reply;
}

describe('mixer view', () => {
  it("shows the console's channel names and a fader for assistive technology", async (ctx) => {
    const s = await start(ctx, 'vantrel16');
    await sim!.control('name 2 Voz Teste');
    await waitForStrips(s);
    const strip = (id: string) => s.page.locator(`[data-strip="${id}"] .name`);
    await expect(strip('input:1').textContent()).resolves.toBe('Bumbo');
    // The name was changed on the console after the page's first state? Then sync again.
    await s.page.reload();
    await waitForStrips(s);
    await expect(strip('input:3').textContent()).resolves.toBe('Voz Teste');
    await expect(strip('input:2').textContent()).resolves.toBe('Caixa');
    expect(await s.page.locator('[data-strip^="input:"]').count()).toBe(16);
    expect(await s.page.locator('[data-strip^="aux:"]').count()).toBe(8);
    const slider = fader(s.page, 'input:1');
    const raw = await sim!.get(COMMON.inputBase(1) + COMMON.FADER);
    const db = raw === 0 ? -100 : raw / 10 - 120;
    expect(Number(await slider.getAttribute('aria-valuenow'))).toBeCloseTo(db, 5);
    expect(await slider.getAttribute('aria-valuetext')).toMatch(/ dB$|^desligado$/);
    await expect(s.page.getByRole('status').first().textContent()).resolves.toContain('Mesa conectada');
  });

  it('moves a fader when the console pushes a new value, through a state patch', async (ctx) => {
    const s = await start(ctx, 'vantrel16');
    await waitForStrips(s);
    await sim!.control(`push ${COMMON.inputBase(1) + COMMON.FADER} 1000`);
    await waitFor('the fader to follow the console', async () => (await faderDb(s.page, 'input:1')) === -20);
    // The page asks for changes as patches, and this one came as a patch.
    expect(s.log.sent.find((m) => m.type === 'sync')).toMatchObject({ patches: true });
    expect(s.log.received.some((m) => m.type === 'state_patch')).toBe(true);
    await s.shot('pushed');
  });

  it('drags input 3 to -10 dB and the console receives raw 1100', async (ctx) => {
    const s = await start(ctx, 'vantrel16');
    await waitForStrips(s);
    await dragFader(s.page, 'input:3', -10);
    const live = await waitFor('the final fader message', () => {
      const sent = s.log.sent.filter((m) => m.type === 'control' && m.action === 'fader');
      return sent.at(-1)?.live === false ? sent : undefined;
    });
    expect(live.at(-1)).toMatchObject({ entity: 'input', index: 3, value: -10, live: false });
    expect(live.slice(0, -1).every((m) => m.live === true)).toBe(true);
    const ack = await acknowledged(s, 'control');
    expect(await faderDb(s.page, 'input:3')).toBe(-10);
    await waitFor('the fader word', async () => (await sim!.get(COMMON.inputBase(3) + COMMON.FADER)) === 1100);
    // The console's echo comes back in a state taken after the command: it must not pull the
    // fader back.
    await waitFor('a state taken after the move', () =>
      s.log.received.some((m) => (m.type === 'state_patch' || m.type === 'state_update') && m.control_revision >= ack.control_revision),
    );
    expect(await faderDb(s.page, 'input:3')).toBe(-10);
  });

  it('mutes a channel on the console', async (ctx) => {
    const s = await start(ctx, 'vantrel16');
    await waitForStrips(s);
    const word = COMMON.inputBase(2) + COMMON.MUTE;
    const wasMuted = (await sim!.get(word)) === 0;
    const button = s.page.locator('[data-strip="input:2"] button.mute');
    await button.click();
    await acknowledged(s, 'control');
    await waitFor('the mute word', async () => (await sim!.get(word)) === (wasMuted ? 1 : 0));
    expect(await button.getAttribute('aria-pressed')).toBe(String(!wasMuted));
  });

  it('moves a focused fader by 0.5 dB with an arrow key and 0.1 dB with Shift', async (ctx) => {
    const s = await start(ctx, 'vantrel16');
    await waitForStrips(s);
    const before = await faderDb(s.page, 'input:1');
    await fader(s.page, 'input:1').focus();
    await s.page.keyboard.press('ArrowUp');
    const step = await waitFor('the key step', () => s.log.sent.find((m) => m.type === 'control'));
    expect(step).toMatchObject({ entity: 'input', index: 1, action: 'fader', live: false });
    expect(step.value).toBeCloseTo(before + 0.5, 5);
    await acknowledged(s, 'control');
    expect(await faderDb(s.page, 'input:1')).toBeCloseTo(before + 0.5, 5);
    await s.page.keyboard.press('Shift+ArrowDown');
    expect(await faderDb(s.page, 'input:1')).toBeCloseTo(before + 0.4, 5);
    const raw = Math.round((before + 0.4 + 120) * 10);
    await waitFor('the fader word', async () => (await sim!.get(COMMON.inputBase(1) + COMMON.FADER)) === raw);
  });

  it('sends on fader to aux 2 writes the send, not the fader', async (ctx) => {
    const s = await start(ctx, 'vantrel16');
    await waitForStrips(s);
    const faderWord = COMMON.inputBase(3) + COMMON.FADER;
    const sendWord = COMMON.inputBase(3) + COMMON.AUX_SEND(2);
    const faderBefore = await sim!.get(faderWord);
    await s.page.getByRole('button', { name: 'A2', exact: true }).click();
    await expect(s.page.getByRole('status').filter({ hasText: 'envios para Aux 2' }).count()).resolves.toBe(1);
    await s.shot('sends-aux2');
    await dragFader(s.page, 'input:3', -10);
    const sent = await waitFor('the final send message', () => {
      const all = s.log.sent.filter((m) => m.type === 'send');
      return all.at(-1)?.live === false ? all : undefined;
    });
    expect(sent.at(-1)).toMatchObject({ entity: 'input', index: 3, bus: 'AUX2', value: -10, live: false });
    expect(s.log.sent.some((m) => m.type === 'control' && m.action === 'fader')).toBe(false);
    await acknowledged(s, 'send');
    await waitFor('the send word', async () => ((await sim!.get(sendWord)) & 0x3fff) === 1100);
    expect(await sim!.get(faderWord)).toBe(faderBefore);
  });

  it('recalls a scene after a confirmation and shows it as current', async (ctx) => {
    const s = await start(ctx, 'vantrel16');
    await waitForStrips(s);
    await s.page.getByLabel('Cena a chamar').selectOption('3');
    await s.page.getByRole('button', { name: 'Chamar', exact: true }).click();
    await s.page.getByRole('alertdialog').waitFor();
    await s.shot('scene-confirm');
    expect(s.log.sent.some((m) => m.type === 'scene')).toBe(false);
    await s.page.getByRole('button', { name: 'Chamar cena' }).click();
    await acknowledged(s, 'scene');
    expect(s.log.sent.find((m) => m.type === 'scene')).toMatchObject({ action: 'call', index: 3 });
    await waitFor('the scene to be current', async () => (await s.page.locator('.current').textContent())?.startsWith('Cena 3'));
  });

  it('shows a Krovel model’s stereo pairs as one strip each', async (ctx) => {
    const s = await start(ctx, 'krovel20');
    await waitForStrips(s);
    expect(await s.page.locator('[data-strip^="input:"]').count()).toBe(18);
    const pair = (id: string) => s.page.locator(`[data-strip="${id}"]`);
    await expect(pair('input:17').locator('.number').textContent()).resolves.toBe('17-18');
    await expect(pair('input:18').locator('.number').textContent()).resolves.toBe('19-20');
    await expect(pair('input:18').locator('.tag').first().textContent()).resolves.toBe('ST');
    expect(await pair('input:16').locator('.tag', { hasText: 'ST' }).count()).toBe(0);
    await expect(s.page.locator('.model').textContent()).resolves.toBe('Krovel 20');
  });

  it('hides the browser-only hints in the desktop view', async (ctx) => {
    const s = await start(ctx, 'vantrel16', {}, '?desktop=1');
    await waitForStrips(s);
    expect(await s.page.locator('.hint').count()).toBe(0);
    expect(await s.page.locator('.fullscreen').count()).toBe(0);
  });
});

describe('access and console status', () => {
  it('refuses a wrong PIN and admits the right one', async (ctx) => {
    const s = await start(ctx, 'vantrel16', { KESTO_PIN: '4321' });
    const dialog = s.page.getByRole('dialog');
    await dialog.waitFor();
    await s.shot('pin');
    await s.page.getByLabel('PIN', { exact: true }).fill('1111');
    await s.page.getByRole('button', { name: 'Entrar' }).click();
    await s.page.getByRole('alert').filter({ hasText: 'PIN incorreto' }).waitFor();
    await s.shot('pin-wrong');
    expect(await s.page.locator('[data-strip]').count()).toBe(0);
    await s.page.getByLabel('PIN', { exact: true }).fill('4321');
    await s.page.getByRole('button', { name: 'Entrar' }).click();
    await waitForStrips(s);
    expect(await dialog.count()).toBe(0);
  });

  it('shows the console offline while it is silent and clears it when it answers again', async (ctx) => {
    const s = await start(ctx, 'vantrel16');
    await waitForStrips(s);
    const status = s.page.locator('[data-status]');
    await sim!.control('silent on');
    await waitFor('the offline status', async () => (await status.getAttribute('data-status')) === 'offline', 45_000);
    await expect(status.textContent()).resolves.toContain('Mesa offline');
    await s.shot('offline');
    await sim!.control('silent off');
    await waitFor('the connected status', async () => (await status.getAttribute('data-status')) === 'connected', 30_000);
  }, 120_000);

  it('reconnects after the service restarts and syncs again', async (ctx) => {
    const s = await start(ctx, 'vantrel16');
    await waitForStrips(s);
    const port = service!.port;
    await service!.stop();
    const status = s.page.locator('[data-status]');
    await waitFor('the reconnecting status', async () => (await status.getAttribute('data-status')) === 'reconnecting');
    await s.shot('reconnecting');
    const restarted = await Service.start(sim!.host, {}, port);
    stage.onEnd(() => restarted.stop());
    const syncs = s.log.sent.filter((m) => m.type === 'sync').length;
    await waitFor('the connected status', async () => (await status.getAttribute('data-status')) === 'connected', 20_000);
    expect(s.log.sent.filter((m) => m.type === 'sync').length).toBeGreaterThan(syncs);
  });
});
