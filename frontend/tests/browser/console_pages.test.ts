// The console pages opened from the mixer view's header, against the service and the console
// simulator: each changes a value through the page and reads the console's word or report.
import { afterAll, afterEach, beforeAll, describe, expect, it, type TestContext } from 'vitest';
import { mkdirSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import type { Browser, BrowserContextOptions, Page } from 'playwright-core';
import { ARTIFACTS, launchBrowser, PHONE, Stage, stripsShown, waitFor, type Session, type Simulator } from './harness';

const COMMON_WORDS = {
  inputFader: (channel: number) => 66 + (channel - 1) * 62 + 10,
  fxAlgorithm: (processor: number) => [2939, 2984][processor - 1],
  fxParameter1: (processor: number) => [2940, 2985][processor - 1],
  dcaMembers: (dca: number) => 3019 + (dca - 1) * 9 + 4,
  inputPatch: (channel: number) => 2863 + channel - 1,
  recordIn: (track: number) => 2783 + track - 1,
  generatorFrequency: 2771,
  generatorDestination: (d: number) => 2773 + d,
};

const figures: Record<string, unknown> = {};
let browser: Browser;
const stage = new Stage();

beforeAll(async () => {
  browser = await launchBrowser();
});
afterAll(async () => {
  await browser?.close();
  mkdirSync(ARTIFACTS, { recursive: true });
  writeFileSync(path.join(ARTIFACTS, 'console_pages.json'), `${JSON.stringify(figures, null, 2)}\n`);
  console.log('console page figures', figures);
});
afterEach(async () => {
  await stage.end();
});

async function start(ctx: TestContext, model = 'vantrel16', device: BrowserContextOptions = {}): Promise<{ s: Session; sim: Simulator }> {
  const { sim, s } = await stage.mixer(browser, ctx.task.name, { model, device });
  await stripsShown(s);
  return { s, sim };
}

async function openArea(page: Page, label: string): Promise<void> {
  // A phone keeps the console menu in the folded header.
  const menu = page.getByRole('button', { name: 'Menu' });
  if ((await menu.isVisible()) && (await menu.getAttribute('aria-expanded')) !== 'true') await menu.click();
  await page.locator('.console-menu button', { hasText: label }).click();
  await page.locator('.console-panel').waitFor();
}

// The service's reply to the last command of this type, which must be an acknowledgement.
async function acknowledged(s: Session, type: string): Promise<void> {
  const reply = await s.log.replyTo(type);
  expect(reply, JSON.stringify(reply)).toMatchObject({ type: 'ack' });
}

describe('console pages', () => {
  it('changes an effect algorithm and taps the tempo', async (ctx) => {
    const { s, sim } = await start(ctx);
    await openArea(s.page, 'Efeitos');
    await s.page.getByLabel('Algoritmo do FX 2').selectOption('16');
    await acknowledged(s, 'effect');
    await waitFor('the FX 2 algorithm word', async () => (await sim.get(COMMON_WORDS.fxAlgorithm(2))) === 32);
    expect(await s.page.getByLabel('Algoritmo do FX 2').inputValue()).toBe('16');

    const tap = s.page.getByLabel('Tap tempo do FX 1');
    await tap.dispatchEvent('pointerdown');
    await s.page.waitForTimeout(500);
    await tap.dispatchEvent('pointerdown');
    const sent = await waitFor('the tap', () => s.log.sent.find((m) => m.type === 'effect' && m.action === 'tap'));
    expect(sent.index).toBe(1);
    expect(sent.value).toBeGreaterThanOrEqual(500);
    await acknowledged(s, 'effect');
    const raw = await sim.get(COMMON_WORDS.fxParameter1(1));
    expect(raw).toBe(Math.round(sent.value / 5));
    await s.shot('effects');
  });

  it('toggles a DCA member', async (ctx) => {
    const { s, sim } = await start(ctx);
    const word = COMMON_WORDS.dcaMembers(2);
    const before = await sim.get(word);
    await openArea(s.page, 'Grupos');
    const cell = s.page.getByLabel('DCA 2: Canal 3', { exact: true });
    const was = (await cell.getAttribute('aria-pressed')) === 'true';
    expect(was).toBe((before & 4) !== 0);
    await cell.click();
    await acknowledged(s, 'members');
    await waitFor('the DCA 2 input word', async () => (await sim.get(word)) === (before ^ 4));
    expect(await cell.getAttribute('aria-pressed')).toBe(String(!was));
    await s.shot('groups');
  });

  it('patches a hardware input to a channel', async (ctx) => {
    const { s, sim } = await start(ctx);
    await openArea(s.page, 'Roteamento');
    const cell = s.page.getByLabel('Canal 2 ← Entrada física 5', { exact: true });
    await cell.click();
    await acknowledged(s, 'patch');
    await waitFor('the input patch word', async () => (await sim.get(COMMON_WORDS.inputPatch(2))) === 5);
    expect(await cell.getAttribute('aria-pressed')).toBe('true');
    // Hardware input 5 left channel 5, which had it.
    await waitFor('channel 5 to lose input 5', async () => (await sim.get(COMMON_WORDS.inputPatch(5))) === 0);
  });

  it('routes a channel to a recorder track', async (ctx) => {
    const { s, sim } = await start(ctx);
    await openArea(s.page, 'Roteamento');
    await s.page.getByRole('table', { name: 'REC IN' }).getByLabel('Trilha 2 ← Canal 5', { exact: true }).click();
    await acknowledged(s, 'route');
    await waitFor('the REC IN word', async () => (await sim.get(COMMON_WORDS.recordIn(2))) === 5);
    await s.page.getByRole('button', { name: 'Restaurar rotas 1 a 1' }).click();
    await s.page.getByRole('alertdialog').getByRole('button', { name: 'Restaurar' }).click();
    await acknowledged(s, 'routes_reset');
    await waitFor('the REC IN word back', async () => (await sim.get(COMMON_WORDS.recordIn(2))) === 2);
  });

  it('sets the generator frequency and a destination', async (ctx) => {
    const { s, sim } = await start(ctx);
    await openArea(s.page, 'Gerador');
    const frequency = s.page.getByLabel('Frequência do gerador');
    await frequency.fill('440');
    await frequency.press('Tab');
    await acknowledged(s, 'generator');
    await waitFor('the frequency word', async () => (await sim.get(COMMON_WORDS.generatorFrequency)) === 440);
    await s.page.getByLabel('Gerador em Main L').click();
    await waitFor('the main L destination word', async () => (await sim.get(COMMON_WORDS.generatorDestination(8))) === 1200);
    expect(await s.page.getByLabel('Gerador em Main L').getAttribute('aria-pressed')).toBe('true');
  });

  it('shows a refused value’s message beside the control and goes back to the console’s value', async (ctx) => {
    const { s, sim } = await start(ctx);
    const before = await sim.get(COMMON_WORDS.generatorFrequency);
    await openArea(s.page, 'Gerador');
    const frequency = s.page.getByLabel('Frequência do gerador');
    await frequency.fill('25000');
    await frequency.press('Tab');
    const reply = await s.log.replyTo('generator');
    expect(reply).toMatchObject({ type: 'error', message: 'sine frequency must be between 20 and 20000 Hz' });
    const row = s.page.locator('.row', { has: frequency });
    await expect
      .poll(() => row.locator('.control-error').textContent())
      .toBe('A frequência do seno deve estar entre 20 e 20000 Hz.');
    await waitFor('the frequency to go back', async () => (await frequency.inputValue()) === String(before));
    expect(await sim.get(COMMON_WORDS.generatorFrequency)).toBe(before);
    await s.shot('refused');
  });

  it('saves a scene, recalls it after a confirmation and renames it', async (ctx) => {
    const { s, sim } = await start(ctx);
    const word = COMMON_WORDS.inputFader(1);
    expect(await sim.control(`push ${word} 1000`)).toBe('ok');
    await openArea(s.page, 'Cenas');
    const row = s.page.locator('[data-scene="4"]');
    await row.getByRole('button', { name: 'Salvar' }).click();
    expect(s.log.sent.some((m) => m.type === 'scene')).toBe(false);
    await s.page.getByRole('alertdialog').getByRole('button', { name: 'Salvar cena' }).click();
    await acknowledged(s, 'scene');
    expect(s.log.sent.find((m) => m.type === 'scene')).toMatchObject({ action: 'save', index: 4 });

    expect(await sim.control(`push ${word} 500`)).toBe('ok');
    await row.getByRole('button', { name: 'Chamar' }).click();
    await s.page.getByRole('alertdialog').getByRole('button', { name: 'Chamar cena' }).click();
    await acknowledged(s, 'scene');
    await waitFor('the saved fader word', async () => (await sim.get(word)) === 1000);
    await waitFor('scene 4 to be current', async () => (await s.page.locator('.console-panel p.dim').first().textContent())?.includes('Cena atual: 4'));

    await row.getByLabel('Nome da cena 4').fill('Ensaio geral');
    await row.getByRole('button', { name: 'Renomear' }).click();
    await acknowledged(s, 'scene');
    expect(s.log.sent.filter((m) => m.type === 'scene').at(-1)).toMatchObject({ action: 'rename', index: 4, value: 'Ensaio geral' });
    // The console's own name list, read again with the next full state.
    await waitFor('the new name in the state', () =>
      s.log.received.some((m) => m.type === 'state' && m.scenes?.[3]?.name === 'Ensaio geral'),
    );
    await expect.poll(() => s.page.locator('.console-panel p.dim').first().textContent()).toBe('Cena atual: 4 — Ensaio geral');
  });

  it("keeps every scene's buttons on a phone's screen", async (ctx) => {
    const { s } = await start(ctx, 'vantrel16', PHONE);
    await openArea(s.page, 'Cenas');
    const buttons = s.page.locator('[data-scene] button');
    expect(await buttons.count()).toBeGreaterThanOrEqual(3);
    const edges = await buttons.evaluateAll((all) => all.map((b) => ({ text: b.textContent, right: b.getBoundingClientRect().right })));
    for (const edge of edges) expect(edge.right, edge.text ?? '').toBeLessThanOrEqual(PHONE.viewport.width);
    await s.shot('phone-scenes');
  });

  it('plays, repeats and selects a track from the USB library', async (ctx) => {
    const { s } = await start(ctx);
    await openArea(s.page, 'Mídia');
    const status = () => [...s.log.received].reverse().find((m) => m.type === 'media_status');
    await waitFor('a media status', status);
    const repeat = s.page.getByLabel('Repetir uma');
    const wasRepeating = Boolean(status()!.repeat_one);
    await repeat.click();
    await acknowledged(s, 'media');
    await waitFor('the console to report repeat-one', () => status()?.repeat_one === !wasRepeating);
    await waitFor('the button to show it', async () => (await repeat.getAttribute('aria-pressed')) === String(!wasRepeating));

    await s.page.getByRole('button', { name: 'Ler pendrive' }).click();
    const tree = s.page.getByRole('list', { name: 'Biblioteca do pendrive' });
    await tree.waitFor({ timeout: 30_000 });
    expect(s.log.received.some((m) => m.type === 'media_library_loading' && m.loading === true)).toBe(true);
    await expect.poll(() => tree.getByRole('listitem').allTextContents()).toContainEqual(expect.stringContaining('GRAVAÇÕES'));
    expect((await tree.textContent()) ?? '').not.toContain('System Volume Information');
    await tree.getByRole('button', { name: 'Oceanos (Ao Vivo).mp3' }).click();
    const sent = await waitFor('the entry selection', () => s.log.sent.find((m) => m.type === 'media' && m.action === 'select_entry'));
    expect(sent).toMatchObject({ value: 0x0202 });
    await acknowledged(s, 'media');
    await waitFor('the console to play the file', () => status()?.file_id === 0x0202);
    await expect.poll(() => s.page.locator('.track-name').textContent()).toBe('Oceanos (Ao Vivo).mp3');
    await expect.poll(() => s.page.locator('.now .time').textContent()).toMatch(/\/ 8:54$/);
    await s.shot('media');
  });

  it('renders a library of 1,000 entries within 100 ms', async (ctx) => {
    const sim = await stage.simulator(ctx.task.name, 'vantrel16');
    const service = await stage.service(sim.host);
    const context = await browser.newContext({ viewport: { width: 1600, height: 900 } });
    stage.onEnd(() => context.close());
    const page = await context.newPage();
    let toPage: ((message: string) => void) | undefined;
    // The page's socket goes through the test, which hands it a big stick's library.
    await page.routeWebSocket(/\/ws$/, (ws) => {
      ws.connectToServer();
      toPage = (message) => ws.send(message);
    });
    await page.goto(`${service.url}/`);
    await page.locator('[data-strip="input:1"]').waitFor();
    await openArea(page, 'Mídia');
    // A stick of 20 folders of 49 tracks, read five times (the first into an empty page, the
    // others over the previous read); the median counts.
    const durations: number[] = [];
    for (let run = 1; run <= 5; ++run) {
      const items = Array.from({ length: 20 }, (_, f) => ({
        id: 0x1000 + f,
        name: `Pasta ${f + 1} (${run})`,
        kind: 'folder',
        flags: 0,
        position: f + 1,
        children: Array.from({ length: 49 }, (_, t) => ({
          id: 0x2000 + f * 64 + t,
          name: `Faixa ${f + 1}-${t + 1}.mp3`,
          kind: 'track',
          flags: 1,
          position: t + 1,
        })),
      }));
      toPage!(JSON.stringify({ type: 'media_library', items }));
      await waitFor(`read ${run} on the page`, async () => (await page.getByRole('list', { name: 'Biblioteca do pendrive' }).getByRole('listitem').first().textContent()) === `Pasta 1 (${run})`);
      expect(await page.getByRole('list', { name: 'Biblioteca do pendrive' }).getByRole('listitem').count()).toBe(1000);
      durations.push(await page.evaluate(() => performance.getEntriesByName('qelvo-library-render')[0].duration));
    }
    const median = [...durations].sort((a, b) => a - b)[2];
    figures.library_1000_render_ms = { runs: durations.map((d) => Math.round(d * 10) / 10), median: Math.round(median * 10) / 10 };
    expect(median).toBeLessThanOrEqual(100);
  });

  it('checks the LAN addresses in the page and shows the service’s message after saving', async (ctx) => {
    const { s } = await start(ctx);
    await openArea(s.page, 'Rede');
    await s.page.getByLabel('Endereço IP').fill('192.168.1.20');
    await s.page.getByLabel('Máscara de rede').fill('255.255.255.0');
    await s.page.getByLabel('Gateway').fill('192.168.1.01');
    await s.page.getByLabel('DNS').fill('8.8.8.8');
    await s.page.getByRole('button', { name: 'Gravar na mesa' }).click();
    await expect.poll(() => s.page.locator('.field-error').allTextContents()).toHaveLength(1);
    expect(s.log.sent.some((m) => m.type === 'network_lan')).toBe(false);

    await s.page.getByLabel('Gateway').fill('192.168.1.1');
    await s.page.getByRole('button', { name: 'Gravar na mesa' }).click();
    await acknowledged(s, 'network_lan');
    expect(s.log.sent.find((m) => m.type === 'network_lan')).toMatchObject({
      dhcp: false,
      ip: '192.168.1.20',
      netmask: '255.255.255.0',
      gateway: '192.168.1.1',
      dns: '8.8.8.8',
    });
    await expect.poll(() => s.page.locator('.saved').textContent()).toBe('Configuração LAN gravada. Reinicie a mesa para aplicar.');
  });

  it('hides media and the generator on a 32-channel model', async (ctx) => {
    const sim = await stage.simulator(ctx.task.name, 'vantrel32');
    const service = await stage.service(sim.host);
    const s = await stage.page(browser, ctx.task.name, `${service.url}/`);
    await s.page.locator('[data-strip="input:32"]').waitFor();
    expect(await s.page.locator('.console-menu button').allTextContents()).toEqual(['Efeitos', 'Grupos', 'Roteamento', 'Cenas', 'Shows', 'Rede']);
  });
});
