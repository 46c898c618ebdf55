// The Shows page against the service and the console simulator: a show saved from the page,
// the console changed behind it, the preview naming the change, and a restore that keeps the
// fader and brings the processing back; then the file's own life (rename, export, import,
// compare, delete) and the page on a touch screen.
import { afterAll, afterEach, beforeAll, describe, expect, it, type TestContext } from 'vitest';
import type { Browser, BrowserContextOptions, Locator, Page } from 'playwright-core';
import { COMMON, launchBrowser, Stage, stripsShown, waitFor, type Session, type Simulator } from './harness';

let browser: Browser;
const stage = new Stage();

beforeAll(async () => {
  browser = await launchBrowser();
});
afterAll(async () => {
  await browser?.close();
});
afterEach(() => stage.end());

// The service's answers under the sanitisers on a loaded machine.
const POLL = { timeout: 15_000 };
const DESKTOP = { viewport: { width: 1280, height: 800 } };
const TOUCH = { viewport: { width: 1024, height: 768 }, hasTouch: true, isMobile: false };

// Channel 3's fader and its EQ band 2 gain (0,1 dB steps around 500).
const FADER_WORD = COMMON.inputBase(3) + COMMON.FADER;
const EQ_GAIN_WORD = COMMON.inputBase(3) + 40 + 4 + 2;

async function start(ctx: TestContext, device: BrowserContextOptions): Promise<{ s: Session; sim: Simulator }> {
  const { sim, s } = await stage.mixer(browser, ctx.task.name, { device });
  await stripsShown(s);
  await s.page.locator('.console-menu button', { hasText: 'Shows' }).click();
  await s.page.locator('.console-panel [data-area="shows"]').waitFor();
  return { s, sim };
}

async function saveShow(page: Page, name: string): Promise<void> {
  await page.getByLabel('Nome do show').fill(name);
  await page.getByRole('button', { name: 'Salvar a mesa agora' }).click();
  await page.getByRole('status').filter({ hasText: `Show "${name}" salvo.` }).waitFor();
}

const showButton = (page: Page, name: string): Locator => page.getByRole('list', { name: 'Shows salvos' }).getByRole('button', { name });

function preview(page: Page): Locator {
  return page.getByRole('region', { name: 'Prévia da restauração' });
}

async function askPreview(page: Page): Promise<Locator> {
  await page.getByRole('button', { name: 'Ver prévia' }).click();
  const region = preview(page);
  await region.waitFor();
  return region;
}

describe('shows page', () => {
  it('saves the console, previews a change made on it, and restores the processing while keeping the fader', async (ctx) => {
    const { s, sim } = await start(ctx, DESKTOP);
    const faderBefore = await sim.get(FADER_WORD);
    const gainBefore = await sim.get(EQ_GAIN_WORD);
    await saveShow(s.page, 'Ensaio');
    await expect.poll(() => showButton(s.page, 'Ensaio').getAttribute('aria-pressed'), POLL).toBe('true');

    // The console changes behind the service's back: the fader and the band's gain.
    const faderAfter = faderBefore === 1100 ? 900 : 1100;
    const gainAfter = gainBefore === 560 ? 440 : 560;
    expect(await sim.control(`push ${FADER_WORD} ${faderAfter}`)).toBe('ok');
    expect(await sim.control(`push ${EQ_GAIN_WORD} ${gainAfter}`)).toBe('ok');

    let region = await askPreview(s.page);
    await expect.poll(() => region.getByRole('status').textContent(), POLL).toBe('A restauração enviará 2 valores à mesa: 2 em canais de entrada.');
    const group = region.locator('details', { hasText: 'Canal 3' });
    const changes = await group.locator('li').allTextContents();
    expect(changes).toHaveLength(2);
    expect(changes).toEqual(expect.arrayContaining([expect.stringMatching(/^fader .+ → .+ dB$/), expect.stringMatching(/^EQ banda 2 ganho .+ → .+ dB$/)]));
    await s.shot('preview-everything');

    // The faders kept: the preview asked again names only the EQ.
    await s.page.getByLabel('Manter os faders como estão').check();
    await expect.poll(() => preview(s.page).count(), POLL).toBe(0);
    region = await askPreview(s.page);
    await expect.poll(() => region.getByRole('status').textContent(), POLL).toBe('A restauração enviará 1 valor à mesa: 1 em canais de entrada.');
    expect(await region.locator('details li').allTextContents()).toEqual([expect.stringMatching(/^EQ banda 2 ganho /)]);

    await s.page.getByRole('button', { name: 'Restaurar na mesa…' }).click();
    const question = s.page.getByRole('alertdialog');
    expect(await question.textContent()).toContain('Os faders ficam como estão na mesa.');
    await question.getByRole('button', { name: 'Restaurar' }).click();
    const bar = s.page.getByRole('progressbar', { name: 'Progresso da restauração' });
    await bar.waitFor();
    await s.page.locator('.progress[data-phase="concluído"]').waitFor();
    expect(await bar.getAttribute('aria-valuenow')).toBe('100');
    expect(await s.page.locator('.progress .outcome').textContent()).toBe('1 valor escrito, 1 conferido.');
    await s.page.getByText('A mesa aceitou tudo o que foi enviado.').waitFor();
    expect(await sim.get(EQ_GAIN_WORD)).toBe(gainBefore);
    expect(await sim.get(FADER_WORD)).toBe(faderAfter);
    // The preview asked again after the restore: nothing left with these choices.
    await expect
      .poll(() => preview(s.page).getByRole('status').textContent(), POLL)
      .toBe('Nada a restaurar: a mesa já está como o show nas áreas escolhidas.');
    await s.shot('restored');
  });

  it('renames, exports, imports (refusing a bad file with the service’s text), compares and deletes a show', async (ctx) => {
    const { s, sim } = await start(ctx, DESKTOP);
    const page = s.page;
    await saveShow(page, 'Ensaio');
    expect(await sim.control(`push ${FADER_WORD} ${(await sim.get(FADER_WORD)) === 1100 ? 900 : 1100}`)).toBe('ok');
    await saveShow(page, 'Culto');
    // Newest first.
    const names = page.getByRole('list', { name: 'Shows salvos' }).locator('strong');
    expect(await names.allTextContents()).toEqual(['Culto', 'Ensaio']);

    await showButton(page, 'Ensaio').click();
    await page.getByRole('button', { name: 'Renomear' }).click();
    await page.getByLabel('Novo nome').fill('Ensaio geral');
    await page.getByRole('button', { name: 'Gravar nome' }).click();
    await page.getByRole('status').filter({ hasText: 'Show renomeado para "Ensaio geral".' }).waitFor();
    await showButton(page, 'Ensaio geral').waitFor();

    const [download] = await Promise.all([page.waitForEvent('download'), page.getByRole('link', { name: 'Exportar' }).click()]);
    expect(download.suggestedFilename()).toBe('Ensaio-geral.qelvo-show.json');
    const file = JSON.parse(await (await import('node:fs/promises')).readFile((await download.path())!, 'utf8'));
    expect(file).toMatchObject({ format: 'qelvo-mixer-show', name: 'Ensaio geral', model: 'vantrel16' });

    const importer = page.getByLabel('Importar show');
    await importer.setInputFiles({ name: 'outro.json', mimeType: 'application/json', buffer: Buffer.from(JSON.stringify({ ...file, format: 'outra-coisa' })) });
    await page.getByRole('alert').filter({ hasText: 'Arquivo de show incompatível com o Qelvo Mixer' }).waitFor();
    await importer.setInputFiles({ name: 'ensaio.json', mimeType: 'application/json', buffer: Buffer.from(JSON.stringify({ ...file, name: 'Ensaio importado' })) });
    await page.getByRole('status').filter({ hasText: 'Show "Ensaio importado" importado.' }).waitFor();
    expect(await names.count()).toBe(3);

    // From the rehearsal to the service: the fader that moved between them.
    await page.getByLabel('De', { exact: true }).selectOption({ label: await optionLabel(page, 'Ensaio geral') });
    await page.getByLabel('Para', { exact: true }).selectOption({ label: await optionLabel(page, 'Culto') });
    await page.getByRole('button', { name: 'Comparar' }).click();
    const comparison = page.getByRole('region', { name: 'Comparação' });
    await expect.poll(() => comparison.getByRole('status').textContent(), POLL).toBe('1 valor diferente: 1 em canais de entrada.');
    expect(await comparison.locator('details li').allTextContents()).toEqual([expect.stringMatching(/^fader /)]);
    await s.shot('compared');

    await showButton(page, 'Ensaio importado').click();
    await page.getByRole('button', { name: 'Excluir', exact: true }).click();
    await page.getByRole('alertdialog').getByRole('button', { name: 'Excluir show' }).click();
    await page.getByRole('status').filter({ hasText: 'Show "Ensaio importado" excluído.' }).waitFor();
    expect(await names.allTextContents()).toEqual(['Culto', 'Ensaio geral']);
  });

  it('fits a 1024 x 768 touch screen with finger-sized controls', async (ctx) => {
    const { s } = await start(ctx, TOUCH);
    await saveShow(s.page, 'Ensaio');
    await askPreview(s.page);
    await s.shot('touch');
    const page = s.page.locator('.console-panel .page');
    // Nothing runs off the side; every button and field is at least 44 px high.
    expect(await page.evaluate((el) => el.scrollWidth - el.clientWidth)).toBe(0);
    const small = await page.evaluate((el) =>
      [...el.querySelectorAll('button, input:not([type="checkbox"]), select, a, label.check')]
        .filter((c) => (c as HTMLElement).offsetParent !== null && c.getBoundingClientRect().height < 44)
        .map((c) => c.textContent || c.getAttribute('aria-label')),
    );
    expect(small).toEqual([]);
  });
});

async function optionLabel(page: Page, name: string): Promise<string> {
  return waitFor(`the option of ${name}`, async () =>
    (await page.getByLabel('De', { exact: true }).locator('option').allTextContents()).find((t) => t.startsWith(`${name} (`)),
  );
}
