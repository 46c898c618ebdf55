// The musicians' monitor page on a phone-sized screen, against the service and the simulator.
import { afterAll, afterEach, beforeAll, describe, expect, it, type TestContext } from 'vitest';
import type { Browser } from 'playwright-core';
import { api, COMMON, launchBrowser, PHONE, Stage, swipe, waitFor, type Service, type Simulator, type Session } from './harness';

let browser: Browser;
let sim: Simulator | undefined;
let service: Service | undefined;
const stage = new Stage();

beforeAll(async () => {
  browser = await launchBrowser();
});
afterAll(async () => {
  await browser?.close();
});
afterEach(() => stage.end());

async function start(ctx: TestContext): Promise<Service> {
  sim = await stage.simulator(ctx.task.name, 'vantrel16');
  service = await stage.service(sim.host);
  return service;
}

function open(name: string, path: string, phone = true): Promise<Session> {
  return stage.page(browser, name, `${service!.url}${path}`, phone ? PHONE : {});
}

async function musician(fields: Record<string, unknown>): Promise<Record<string, any>> {
  return (await api(service!, 'POST', '/api/musicos', fields)).profile;
}

const SEND_LEVEL_MASK = 0x3fff;
const SEND_PRE_BIT = 0x8000;

describe('monitor page', () => {
  it('a musician made in the settings mixes input 3 into aux 2 from a phone', async (ctx) => {
    await start(ctx);
    await sim!.control('name 2 Voz');
    const engineer = await open(`${ctx.task.name}-engineer`, '/', false);
    await engineer.page.locator('[data-strip="input:1"]').waitFor();
    await engineer.page.getByRole('button', { name: 'Configurações' }).click();
    const settings = engineer.page.getByRole('dialog', { name: 'Configurações' });
    await settings.getByRole('button', { name: 'Novo músico' }).click();
    const form = settings.getByRole('form', { name: 'Novo músico' });
    await form.getByLabel('Nome').fill('Ana');
    await form.getByLabel('Retorno').selectOption('2');
    await form.getByLabel('1 · Bumbo', { exact: true }).check();
    await form.getByLabel('3 · Voz', { exact: true }).check();
    await form.getByLabel('PIN do músico').fill('2468');
    await engineer.shot('new-musician');
    await form.getByRole('button', { name: 'Salvar músico' }).click();
    await settings.getByRole('status').filter({ hasText: 'Músico criado.' }).waitFor();
    const [profile] = (await api(service!, 'GET', '/api/musicos')).profiles;
    expect(profile).toMatchObject({ name: 'Ana', auxiliary: 2, sources: ['input:1', 'input:3'], has_pin: true, enabled: true });

    const phone = await open(ctx.task.name, '/monitor');
    await phone.page.getByRole('button', { name: /^Ana/ }).click();
    await phone.page.getByLabel('PIN', { exact: true }).fill('2468');
    await phone.page.getByRole('button', { name: 'Entrar' }).click();
    const row = (id: string) => phone.page.locator(`[data-source="${id}"]`);
    await row('input:3').waitFor();
    await phone.shot('mix');
    // Only the musician's own sources, nothing else of the console.
    expect(await phone.page.locator('[data-source]').evaluateAll((rows) => rows.map((r) => (r as HTMLElement).dataset.source))).toEqual([
      'input:1',
      'input:3',
    ]);
    expect(await phone.page.locator('[data-strip], [role="slider"]').count()).toBe(2);
    await expect(row('input:3').locator('.name').textContent()).resolves.toBe('Voz');
    // The phone remembers who the musician is, never the PIN.
    expect(await phone.page.evaluate(() => ({ ...localStorage }))).toEqual({ 'qelvo-mixer.musico': profile.id });
    // Large targets for one hand.
    for (const target of await phone.page.locator('[data-source="input:3"] :is(button, [role="slider"])').all()) {
      expect((await target.boundingBox())!.height).toBeGreaterThanOrEqual(44);
    }

    const slider = row('input:3').getByRole('slider');
    const box = (await slider.boundingBox())!;
    const y = box.y + box.height / 2;
    // A finger scrolling the page over the fader leaves it alone.
    await swipe(phone.page, { x: box.x + box.width / 2, y }, { x: box.x + box.width / 2 + 4, y: y - 160 });
    // The touch events were handled when their dispatch returned; a gesture the fader took
    // would have sent its final value on the lift. Two frames let anything queued go out.
    await phone.page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
    expect(phone.log.sent.filter((m) => m.type === 'send')).toEqual([]);

    // A sideways swipe moves the send, away from whichever end it is nearer.
    const before = Number(await slider.getAttribute('aria-valuenow'));
    const [from, to] = before < -20 ? [0.3, 0.7] : [0.7, 0.3];
    await swipe(phone.page, { x: box.x + box.width * from, y }, { x: box.x + box.width * to, y });
    const final = await waitFor('the final send', () => phone.log.sent.find((m) => m.type === 'send' && m.live === false));
    expect(final).toMatchObject({ entity: 'input', index: 3, bus: 'AUX2' });
    expect(final.value).not.toBe(before);
    expect((await phone.log.replyTo('send')).type).toBe('ack');
    const word = COMMON.inputBase(3) + COMMON.AUX_SEND(2);
    const raw = Math.round((final.value + 120) * 10);
    await waitFor('the aux-2 send word of input 3', async () => ((await sim!.get(word)) & SEND_LEVEL_MASK) === raw);
    expect(Number(await slider.getAttribute('aria-valuenow'))).toBe(final.value);
    await expect(row('input:3').locator('.level').textContent()).resolves.toMatch(/^[+−]?\d+,\d dB$/);

    // Pre/post of the same send.
    const pre = row('input:3').getByRole('button', { name: 'Pré-fader Voz' });
    const wasPre = (await pre.getAttribute('aria-pressed')) === 'true';
    await pre.click();
    expect((await phone.log.replyTo('send_pre')).type).toBe('ack');
    await waitFor('the pre-fader bit', async () => Boolean((await sim!.get(word)) & SEND_PRE_BIT) === !wasPre);

    // Next time the phone asks only for the PIN.
    await phone.page.reload();
    await phone.page.getByRole('heading', { name: 'Ana' }).waitFor();
    expect(await phone.page.getByLabel('PIN', { exact: true }).count()).toBe(1);
  });

  it('shows "PIN incorreto" for a wrong PIN and opens no control socket', async (ctx) => {
    await start(ctx);
    await musician({ name: 'Bia', auxiliary: 2, sources: ['input:1'], pin: '1357' });
    const phone = await open(ctx.task.name, '/monitor');
    let sockets = 0;
    phone.page.on('websocket', () => ++sockets);
    await phone.page.getByRole('button', { name: /^Bia/ }).click();
    await phone.page.getByLabel('PIN', { exact: true }).fill('0000');
    await phone.page.getByRole('button', { name: 'Entrar' }).click();
    await phone.page.getByRole('alert').filter({ hasText: /^PIN incorreto$/ }).waitFor();
    await phone.shot('wrong-pin');
    expect(sockets).toBe(0);
    expect(await phone.page.locator('[data-source]').count()).toBe(0);
  });

  it('a disabled profile cannot log in', async (ctx) => {
    await start(ctx);
    const caio = await musician({ name: 'Caio', auxiliary: 1, sources: ['input:2'] });
    await musician({ name: 'Duda', auxiliary: 3, sources: ['input:4'], enabled: false });
    const phone = await open(ctx.task.name, '/monitor');
    const names = phone.page.locator('.names button');
    await names.first().waitFor();
    expect(await names.allTextContents()).toEqual([expect.stringMatching(/^Caio/)]);
    // Disabled after the phone listed it.
    await api(service!, 'PUT', `/api/musicos/${caio.id}`, { enabled: false });
    await names.first().click();
    await phone.page.getByRole('alert').filter({ hasText: /^Perfil indisponível$/ }).waitFor();
    await phone.page.getByText('Nenhum músico cadastrado', { exact: false }).waitFor();
    await phone.shot('disabled');
    expect(await phone.page.evaluate(() => localStorage.length)).toBe(0);
    expect(await phone.page.locator('[data-source]').count()).toBe(0);
  });

  it('can be added to the home screen', async (ctx) => {
    await start(ctx);
    const phone = await open(ctx.task.name, '/monitor');
    const href = await phone.page.locator('link[rel="manifest"]').getAttribute('href');
    const manifest = await (await phone.page.request.get(`${service!.url}${href}`)).json();
    expect(manifest).toMatchObject({ start_url: '/monitor', display: 'standalone', orientation: 'portrait', lang: 'pt-BR' });
    const pngs = manifest.icons.filter((icon: { type: string }) => icon.type === 'image/png');
    expect(pngs.map((icon: { sizes: string }) => icon.sizes)).toEqual(['192x192', '512x512']);
    for (const icon of manifest.icons) {
      const answer = await phone.page.request.get(`${service!.url}${icon.src}`);
      expect(answer.status()).toBe(200);
      expect(answer.headers()['content-type']).toBe(icon.type);
    }
  });

  it("keeps the phone's screen on while the mix is open and forgets the musician on leaving", async (ctx) => {
    await start(ctx);
    await musician({ name: 'Gil', auxiliary: 4, sources: ['digital:1', 'fx_return:2'] });
    const phone = await open(ctx.task.name, '/monitor');
    // A stand-in for the browser's Screen Wake Lock that counts what the page asks of it.
    await phone.page.addInitScript(() => {
      const held = { requested: 0, released: 0 };
      (window as unknown as { wakeLocks: typeof held }).wakeLocks = held;
      Object.defineProperty(navigator, 'wakeLock', {
        value: {
          request: async () => {
            held.requested += 1;
            return { release: async () => void (held.released += 1) };
          },
        },
      });
    });
    await phone.page.reload();
    type Held = { requested: number; released: number };
    const wakeLocks = () => phone.page.evaluate(() => ({ ...(window as unknown as { wakeLocks: Held }).wakeLocks }));
    await phone.page.getByRole('button', { name: /^Gil/ }).click();
    await phone.page.locator('[data-source="fx_return:2"]').waitFor();
    expect(await phone.page.locator('[data-source]').count()).toBe(2);
    await waitFor('the wake lock', async () => (await wakeLocks()).requested > 0);
    expect(await wakeLocks()).toEqual({ requested: 1, released: 0 });
    await phone.page.getByRole('button', { name: 'Sair' }).click();
    await phone.page.getByRole('heading', { name: 'Quem é você?' }).waitFor();
    expect(await wakeLocks()).toEqual({ requested: 1, released: 1 });
    expect(await phone.page.evaluate(() => localStorage.length)).toBe(0);
  });
});
