// The strip and bus detail pages against the service and the console simulator: values set
// through the page land in the console's words; a refused value shows the service's text
// beside its control and goes back. Dragging an EQ point is timed per pointer move.
import { afterAll, afterEach, beforeAll, describe, expect, it, type TestContext } from 'vitest';
import { mkdirSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import type { Browser, BrowserContextOptions, Page } from 'playwright-core';
import { ARTIFACTS, COMMON, launchBrowser, PHONE, Stage, stripsShown, waitFor, type Session, type Simulator } from './harness';

const enforce = process.env.QELVO_PERF_BUDGETS === '1';
const figures: Record<string, unknown> = {};
let browser: Browser;
const stage = new Stage();

beforeAll(async () => {
  browser = await launchBrowser();
});
afterAll(async () => {
  await browser?.close();
  mkdirSync(ARTIFACTS, { recursive: true });
  writeFileSync(path.join(ARTIFACTS, 'detail-performance.json'), `${JSON.stringify(figures, null, 2)}\n`);
  console.log('detail page figures', figures);
});
afterEach(() => stage.end());

// Common-layout words beyond the harness's: an input's EQ band and compressor words, an aux
// bus's graphic band gains.
const INPUT_EQ_BAND_GAIN = (band: number) => 40 + 4 * (band - 1) + 2;
const INPUT_EQ_BAND_FREQUENCY = (band: number) => 40 + 4 * (band - 1) + 1;
const INPUT_COMP_THRESHOLD = 31;
const INPUT_GAIN = 6;
const AUX_BUS_BASE = 1676;
const AUX_BUS_STRIDE = 109;
const GEQ_BAND_GAIN = (aux: number, band: number) => AUX_BUS_BASE + (aux - 1) * AUX_BUS_STRIDE + 51 + 4 * (band - 8);

async function start(ctx: TestContext, device: BrowserContextOptions = {}): Promise<{ sim: Simulator; s: Session }> {
  const { sim, s } = await stage.mixer(browser, ctx.task.name, { device });
  await stripsShown(s);
  return { sim, s };
}

async function openDetail(s: Session, stripId: string): Promise<void> {
  await s.page.locator(`[data-strip="${stripId}"] button.name`).click();
  await s.page.locator(`[data-detail="${stripId}"] .card`).first().waitFor();
  await s.shot(`detail-${stripId}`);
}

const eqGainWord = (db: number) => Math.round(500 + db * 10);

async function pointGain(page: Page, band: number): Promise<number> {
  return Number(await page.locator(`.curve [data-band="${band}"]`).getAttribute('aria-valuenow'));
}

function percentile(values: number[], p: number): number {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.floor((sorted.length - 1) * p))];
}

describe('strip and bus detail', () => {
  it("sets an EQ band's gain by dragging its point on the curve, redrawing within a frame per move", async (ctx) => {
    const { sim, s } = await start(ctx);
    await openDetail(s, 'input:1');
    const base = COMMON.inputBase(1);
    const frequencyBefore = await sim.get(base + INPUT_EQ_BAND_FREQUENCY(2));
    const before = await pointGain(s.page, 2);
    expect(await sim.get(base + INPUT_EQ_BAND_GAIN(2))).toBe(eqGainWord(before));

    const point = s.page.locator('.curve [data-band="2"]');
    const box = (await point.boundingBox())!;
    const curve = (await s.page.locator('.curve').boundingBox())!;
    const x = box.x + box.width / 2;
    const y = box.y + box.height / 2;
    // The curve spans 40 dB over its height: up by 6 dB, straight up so that the frequency
    // stays.
    const target = before + 6;
    await s.page.evaluate(() => {
      const w = window as unknown as { eqMoves: number[] };
      w.eqMoves = [];
      new PerformanceObserver((list) => {
        for (const entry of list.getEntriesByName('qelvo-eq-drag')) w.eqMoves.push(entry.duration);
      }).observe({ entryTypes: ['measure'] });
    });
    await s.page.mouse.move(x, y);
    await s.page.mouse.down();
    await s.page.mouse.move(x, y - (6 / 40) * curve.height, { steps: 40 });
    await s.page.mouse.up();
    const moves = await s.page.evaluate(() => (window as unknown as { eqMoves: number[] }).eqMoves);
    await s.shot('dragged');

    const after = await pointGain(s.page, 2);
    expect(after).toBeGreaterThan(target - 0.5);
    expect(after).toBeLessThan(target + 0.5);
    await waitFor('the band gain on the console', async () => (await sim.get(base + INPUT_EQ_BAND_GAIN(2))) === eqGainWord(after));
    expect(await sim.get(base + INPUT_EQ_BAND_FREQUENCY(2))).toBe(frequencyBefore);
    // Live messages while dragging, then the last one. The browser reports sent frames on its
    // own channel, which may trail the console's own answer.
    const sent = await waitFor('the final eq message', () => {
      const eq = s.log.sent.filter((m) => m.type === 'eq' && m.entity === 'input' && m.index === 1 && m.band === 2);
      return eq.at(-1)?.live === false ? eq : undefined;
    });
    expect(sent.every((m) => m.action === 'gain')).toBe(true);
    expect(sent.some((m) => m.live === true)).toBe(true);
    expect(sent.at(-1)).toMatchObject({ live: false, value: after });
    await waitFor('the page to show the console value', async () => (await pointGain(s.page, 2)) === after);

    // Script time of each pointer move: the new values, the redrawn curve and the moved point.
    expect(moves.length).toBeGreaterThanOrEqual(20);
    const median = percentile(moves, 0.5);
    const p95 = percentile(moves, 0.95);
    figures.eq_drag_script_ms = { moves: moves.length, median: +median.toFixed(3), p95: +p95.toFixed(3), max: +Math.max(...moves).toFixed(3) };
    expect(median).toBeLessThanOrEqual(4);
    if (enforce) expect(p95).toBeLessThanOrEqual(4);
  });

  it('sets a graphic EQ band of an aux bus', async (ctx) => {
    const { sim, s } = await start(ctx);
    await openDetail(s, 'aux:1');
    const band = s.page.locator('[data-geq-band="12"] input[type="range"]');
    expect(await band.getAttribute('aria-label')).toBe('GEQ 160 Hz');
    const before = Number(await band.inputValue());
    expect(await sim.get(GEQ_BAND_GAIN(1, 12))).toBe(eqGainWord(before));
    await band.focus();
    for (let i = 0; i < 4; ++i) await s.page.keyboard.press('ArrowUp');
    await waitFor('the graphic band on the console', async () => (await sim.get(GEQ_BAND_GAIN(1, 12))) === eqGainWord(before + 2));
    // One final message per key press, none live.
    const sent = await waitFor('four eq messages', () => {
      const eq = s.log.sent.filter((m) => m.type === 'eq');
      return eq.length >= 4 ? eq : undefined;
    });
    expect(sent.map((m) => [m.value, m.live])).toEqual([1, 2, 3, 4].map((i) => [before + i / 2, false]));
    expect(sent.at(-1)).toMatchObject({ entity: 'aux', index: 1, band: 12, action: 'gain' });
    // Its neighbours stay.
    expect(await sim.get(GEQ_BAND_GAIN(1, 11))).toBe(eqGainWord(0));
    await s.shot('geq');
  });

  it("fits a channel's sliders on a phone's screen", async (ctx) => {
    const { s } = await start(ctx, PHONE);
    await openDetail(s, 'input:1');
    const width = PHONE.viewport.width;
    const sliders = s.page.locator('[data-detail="input:1"] .param input[type="range"]');
    expect(await sliders.count()).toBeGreaterThan(10);
    // Sliders wide enough for a thumb, and no control past the screen's right edge.
    const boxes = await sliders.evaluateAll((inputs) => inputs.map((input) => {
      const box = input.closest('.param')!.getBoundingClientRect();
      return { label: input.getAttribute('aria-label'), slider: input.getBoundingClientRect().width, right: box.right };
    }));
    for (const box of boxes) {
      expect(box.slider, box.label ?? '').toBeGreaterThanOrEqual(120);
      expect(box.right, box.label ?? '').toBeLessThanOrEqual(width);
    }
    await s.shot('phone-detail');

    // A bus's graphic EQ goes on past the screen's edge, and its faded edges say on which side.
    await s.page.getByRole('button', { name: 'Fechar' }).click();
    await openDetail(s, 'aux:1');
    const geq = s.page.locator('[data-detail="aux:1"] .geq');
    const sides = () => geq.evaluate((box) => [box.classList.contains('more-left'), box.classList.contains('more-right')]);
    await expect.poll(sides).toEqual([false, true]);
    await geq.evaluate((box) => box.scrollTo({ left: box.scrollWidth / 3 }));
    await expect.poll(sides).toEqual([true, true]);
    await geq.evaluate((box) => box.scrollTo({ left: box.scrollWidth }));
    await expect.poll(sides).toEqual([true, false]);
    await geq.scrollIntoViewIfNeeded();
    await s.shot('phone-geq');
  });

  it('mutes an aux bus and links it with its pair', async (ctx) => {
    const { sim, s } = await start(ctx);
    const muteWord = AUX_BUS_BASE + 2 * AUX_BUS_STRIDE + 2;
    expect(await sim.get(muteWord)).toBe(1);
    expect(s.log.received.find((m) => m.type === 'state')?.aux_links & 2).toBe(0);
    await openDetail(s, 'aux:3');
    await s.page.locator('[data-control="mute"] button').click();
    await waitFor('aux 3 muted on the console', async () => (await sim.get(muteWord)) === 0);
    const link = s.page.locator('[data-control="link"] button');
    expect(await link.textContent()).toBe('Link Aux 3-4');
    await link.click();
    expect(await s.log.replyTo('aux_link')).toMatchObject({ type: 'ack' });
    expect(s.log.sent.find((m) => m.type === 'aux_link')).toMatchObject({ index: 3, value: true });
    // Pair 3-4 is bit 1 of the aux links; linking copies aux 3 onto aux 4, its mute included.
    // It reaches the page as a patch of the state document, with no full sync.
    await waitFor('the link in a state patch', () =>
      s.log.received.some((m) => m.type === 'state_patch' && m.ops.some((op: { path: string; value: number }) => op.path === '/aux_links' && (op.value & 2) === 2)),
    );
    expect(await sim.get(muteWord + AUX_BUS_STRIDE)).toBe(0);
    await waitFor('the switch to stay on', async () => (await link.getAttribute('aria-pressed')) === 'true');
  });

  it("sets a channel's compressor threshold", async (ctx) => {
    const { sim, s } = await start(ctx);
    await openDetail(s, 'input:1');
    const field = s.page.locator('[data-section="comp"] [data-control="comp-threshold"] input[type="text"]');
    await field.fill('-30');
    await field.press('Enter');
    // -30 dB: 300 tenths with the sign bit.
    await waitFor('the threshold on the console', async () => (await sim.get(COMMON.inputBase(1) + INPUT_COMP_THRESHOLD)) === 0x8000 + 300);
    expect(await s.log.replyTo('dynamics')).toMatchObject({ type: 'ack' });
    await waitFor('the threshold slider to follow', async () =>
      (await s.page.locator('[data-section="comp"] [data-control="comp-threshold"] input[type="range"]').getAttribute('aria-valuetext')) === '-30,0 dB',
    );
  });

  it('copies a channel onto the chosen channels and says how many', async (ctx) => {
    const { sim, s } = await start(ctx);
    const gainWord = (channel: number) => COMMON.inputBase(channel) + INPUT_EQ_BAND_GAIN(2);
    await sim.control(`push ${gainWord(1)} ${eqGainWord(7.5)}`);
    await openDetail(s, 'input:1');
    await waitFor('the pushed gain on the page', async () => (await pointGain(s.page, 2)) === 7.5);
    await s.page.locator('[data-copy-target="input:3"]').click();
    await s.page.locator('[data-copy-target="input:4"]').click();
    await s.page.getByRole('button', { name: 'Copiar para 2' }).click();
    await s.page.getByRole('status').filter({ hasText: 'Configuração copiada para 2 destino(s)' }).waitFor();
    expect(await waitFor('the copy message', () => s.log.sent.find((m) => m.type === 'copy_many'))).toMatchObject({ entity: 'input', source: 1, targets: [3, 4], include_phantom: false });
    for (const channel of [3, 4]) expect(await sim.get(gainWord(channel))).toBe(eqGainWord(7.5));
    expect(await sim.get(gainWord(2))).not.toBe(eqGainWord(7.5));
  });

  it('renames a channel and colours it', async (ctx) => {
    const { s } = await start(ctx);
    await openDetail(s, 'input:2');
    const name = s.page.getByLabel('Nome', { exact: true });
    await name.fill('Caixa Nova');
    await s.page.getByRole('button', { name: 'Salvar nome' }).click();
    expect(await s.log.replyTo('object_name')).toMatchObject({ type: 'ack' });
    expect(s.log.sent.find((m) => m.type === 'object_name')).toMatchObject({ entity: 'input', index: 2, object_index: 1, value: 'Caixa Nova' });
    // Names come back with the next full state, read from the console.
    await waitFor('the new name', async () => (await s.page.locator('#detail-title').textContent()) === 'Caixa Nova');
    await s.page.getByRole('radio', { name: 'Cor 6' }).click();
    expect(await s.log.replyTo('object_color')).toMatchObject({ type: 'ack' });
    // The colour is part of the state document: it comes back as a patch.
    await waitFor('the colour in a state patch', () =>
      s.log.received.some(
        (m) =>
          m.type === 'state_patch' &&
          m.ops.some((op: { path: string; value: unknown }) => (op.path === '/object_colors/1' && op.value === 6) || (op.path === '/object_colors' && Array.isArray(op.value) && op.value[1] === 6)),
      ),
    );
    expect(await s.page.getByRole('radio', { name: 'Cor 6' }).getAttribute('aria-checked')).toBe('true');
  });

  it("refuses a typed value outside the control's range beside it, in Portuguese, without sending it", async (ctx) => {
    const { sim, s } = await start(ctx);
    await openDetail(s, 'input:1');
    const control = s.page.locator('[data-detail="input:1"] [data-control="gain"]');
    const field = control.locator('input[type="text"]');
    const before = await field.inputValue();
    const word = await sim.get(COMMON.inputBase(1) + INPUT_GAIN);
    expect(Number(before)).toBe(word);
    await field.fill('60');
    await field.press('Enter');
    await control.locator('.error').filter({ hasText: 'Digite um valor entre 0 e 48 dB.' }).waitFor();
    await waitFor('the field to go back', async () => (await field.inputValue()) === before);
    expect(s.log.sent.filter((m) => m.type === 'control' && m.action === 'gain')).toEqual([]);
    expect(await sim.get(COMMON.inputBase(1) + INPUT_GAIN)).toBe(word);
    await s.shot('refused');
    // A value the console takes clears the message.
    const next = word === 30 ? 31 : 30;
    await field.fill(String(next));
    await field.press('Enter');
    await waitFor('the gain on the console', async () => (await sim.get(COMMON.inputBase(1) + INPUT_GAIN)) === next);
    expect(await control.locator('.error').count()).toBe(0);
  });
});
