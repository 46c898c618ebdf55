// Gestures and fields that must not write to a live console by accident.
import { afterAll, afterEach, beforeAll, describe, expect, it, type TestContext } from 'vitest';
import type { Browser, BrowserContextOptions, Page } from 'playwright-core';
import { COMMON, faderDb, launchBrowser, Stage, stripsShown, waitFor, type Session, type Simulator } from './harness';

let browser: Browser;
const stage = new Stage();

beforeAll(async () => {
  browser = await launchBrowser();
});
afterAll(async () => {
  await browser?.close();
});
afterEach(() => stage.end());

const INPUT_HPF_FREQUENCY = 37;

async function start(ctx: TestContext, device: BrowserContextOptions = {}): Promise<{ sim: Simulator; s: Session }> {
  const { sim, s } = await stage.mixer(browser, ctx.task.name, { device });
  await stripsShown(s);
  return { sim, s };
}

const faderMessages = (s: Session) => s.log.sent.filter((m) => m.type === 'control' && m.action === 'fader');

// Presses the fader's cap and lifts the button after moving it by dy pixels.
async function press(page: Page, stripId: string, dy: number): Promise<void> {
  const cap = await page.locator(`[data-strip="${stripId}"] .cap`).boundingBox();
  if (!cap) throw new Error(`no fader cap for ${stripId}`);
  const x = cap.x + cap.width / 2;
  const y = cap.y + cap.height / 2;
  await page.mouse.move(x, y);
  await page.mouse.down();
  if (dy !== 0) await page.mouse.move(x, y + dy, { steps: 3 });
  await page.mouse.up();
}

describe('controls that change a live console', () => {
  it('takes two quick nudges of a fader as two moves and two still taps as unity gain', async (ctx) => {
    const { sim, s } = await start(ctx);
    const word = COMMON.inputBase(3) + COMMON.FADER;
    await sim.control(`push ${word} 900`);
    await waitFor('the fader at -30 dB', async () => (await faderDb(s.page, 'input:3')) === -30);

    await press(s.page, 'input:3', -12);
    await press(s.page, 'input:3', -12);
    const nudged = await waitFor('both nudges sent', () => {
      const finals = faderMessages(s).filter((m) => m.live === false);
      return finals.length === 2 ? finals : undefined;
    });
    expect(faderMessages(s).some((m) => m.value === 0)).toBe(false);
    expect(nudged[1].value).toBeGreaterThan(-30);
    expect(nudged[1].value).toBeLessThan(-10);
    await waitFor('the console at the nudged level', async () => (await sim.get(word)) === Math.round((nudged[1].value + 120) * 10));
    expect(await faderDb(s.page, 'input:3')).toBe(nudged[1].value);

    // Two still taps right after: the drag before them does not pair with the first.
    await press(s.page, 'input:3', 0);
    await press(s.page, 'input:3', 0);
    await waitFor('unity gain sent', () => (faderMessages(s).at(-1)?.value === 0 ? true : undefined));
    await waitFor('unity gain on the console', async () => (await sim.get(word)) === 1200);
    await s.shot('unity');
  });

  it('sends a typed value only after an edit, and Escape cancels the edit without closing the page', async (ctx) => {
    const { sim, s } = await start(ctx);
    const word = COMMON.inputBase(1) + INPUT_HPF_FREQUENCY;
    // 123.4 Hz, which the field shows rounded to 123.
    await sim.control(`push ${word} ${0x8000 + 1234}`);
    await s.page.locator('[data-strip="input:1"] button.name').click();
    const field = s.page.locator('[data-detail="input:1"] [data-control="hpf-frequency"] input[type="text"]');
    await waitFor('the high-pass at 123 Hz', async () => (await field.inputValue()) === '123');

    const commandsBefore = s.log.sent.filter((m) => m.request_id).length;
    await field.focus();
    await s.page.keyboard.press('Tab');
    await field.fill('150');
    await s.page.keyboard.press('Escape');
    expect(await field.inputValue()).toBe('123');
    await expect(field.evaluate((el) => el === document.activeElement)).resolves.toBe(true);
    await s.page.keyboard.press('Tab');
    // Nothing was sent by focusing, tabbing past or cancelling; the page is still open.
    expect(s.log.sent.filter((m) => m.request_id).length).toBe(commandsBefore);
    expect(await sim.get(word)).toBe(0x8000 + 1234);
    expect(await s.page.locator('[data-detail="input:1"]').isVisible()).toBe(true);

    await field.fill('150');
    await s.page.keyboard.press('Tab');
    // Written in tenths with bit 15 set, as the high-pass always is.
    await waitFor('the typed high-pass on the console', async () => (await sim.get(word)) === 0x8000 + 1500);
    await s.shot('typed');
  });
});
