// The engineer's view at a laptop's, a tablet's and a phone's size, for the eye (screenshots)
// and for the few layout rules that matter on a stage.
import { afterAll, afterEach, beforeAll, describe, expect, it } from 'vitest';
import type { Browser, BrowserContextOptions } from 'playwright-core';
import { launchBrowser, PHONE, Stage } from './harness';

let browser: Browser;
const stage = new Stage();

beforeAll(async () => {
  browser = await launchBrowser();
});
afterAll(async () => {
  await browser?.close();
});
afterEach(() => stage.end());

const SCREENS: [string, BrowserContextOptions][] = [
  ['1280x800', { viewport: { width: 1280, height: 800 } }],
  ['1024x768 touch', { viewport: { width: 1024, height: 768 }, hasTouch: true, isMobile: true, deviceScaleFactor: 2 }],
  ['390x844 phone', PHONE],
];

describe('the mixer view on three screens', () => {
  it.each(SCREENS)('%s', async (label, device) => {
    const name = `screen ${label}`;
    const sim = await stage.simulator(name, 'vantrel16');
    const service = await stage.service(sim.host);
    const s = await stage.page(browser, name, `${service.url}/`, device);
    const firstStrip = s.page.locator('[data-strip="input:1"]');
    await firstStrip.waitFor();
    await s.page.locator('[data-status="connected"]').waitFor();
    await s.shot('mixer');
    const height = device.viewport!.height;
    const top = (await firstStrip.boundingBox())!.y;
    // The strips get most of the screen: the header above them stays small.
    expect(top).toBeLessThan(height * (label.includes('phone') ? 0.12 : 0.25));
    if (device.hasTouch) {
      for (const button of await firstStrip.getByRole('button').all()) {
        const box = (await button.boundingBox())!;
        expect(Math.min(box.width, box.height), (await button.getAttribute('aria-label')) ?? '').toBeGreaterThanOrEqual(44);
      }
      await expect(firstStrip.getByRole('button', { name: 'Mute Bumbo' }).count()).resolves.toBe(1);
    }
    // Meters have a backing pixel per device pixel.
    const meter = await s.page.locator('[data-strip="input:1"] canvas').evaluate((c: HTMLCanvasElement) => [c.width, c.clientWidth, devicePixelRatio]);
    expect(meter[0]).toBe(Math.round(meter[1] * meter[2]));

    const menu = s.page.getByRole('button', { name: 'Menu' });
    if (await menu.isVisible()) {
      await menu.click();
      await s.page.locator('.console-menu').waitFor();
      await s.shot('menu');
      await menu.click();
    }
    await s.page.locator('[data-strip="input:1"] button.name').click();
    await s.page.locator('[data-detail="input:1"] .card').first().waitFor();
    await s.shot('detail');
    // Escape closes the detail page, and focus goes back to the strip's name.
    await s.page.keyboard.press('Escape');
    await s.page.locator('[data-detail]').waitFor({ state: 'detached' });
    await expect(s.page.evaluate(() => document.activeElement?.classList.contains('name'))).resolves.toBe(true);
  });
});
