// The engineer's settings: console discovery, access PIN, musicians and updates, against
// the service and the simulator.
import { afterAll, afterEach, beforeAll, describe, expect, it, type TestContext } from 'vitest';
import { readFileSync } from 'node:fs';
import { createServer, type Server } from 'node:http';
import type { AddressInfo } from 'node:net';
import { createSocket } from 'node:dgram';
import jsQR from 'jsqr';
import { PNG } from 'pngjs';
import type { Browser, Locator } from 'playwright-core';
import { api, launchBrowser, Stage, waitFor, type Service, type Session, type Simulator } from './harness';

let browser: Browser;
let service: Service | undefined;
let session: Session | undefined;
const stage = new Stage();

beforeAll(async () => {
  browser = await launchBrowser();
});
afterAll(async () => {
  await browser?.close();
});
afterEach(() => stage.end());

let first: Simulator;

async function openSettings(ctx: TestContext, env: Record<string, string> = {}): Promise<Locator> {
  first = await stage.simulator(ctx.task.name, 'vantrel16');
  service = await stage.service(first.host, env);
  session = await stage.page(browser, ctx.task.name, `${service.url}/`);
  await session.page.locator('[data-strip="input:1"]').waitFor();
  await session.page.getByRole('button', { name: 'Configurações' }).click();
  const settings = session.page.getByRole('dialog', { name: 'Configurações' });
  await settings.getByRole('heading', { name: 'Atualizações' }).waitFor();
  return settings;
}

// A release service on loopback that publishes one release; counts the checks it answers.
async function releaseService(release: Record<string, unknown>): Promise<{ url: string; checks: () => number }> {
  let checks = 0;
  const releases = createServer((request, response) => {
    if (request.url?.startsWith('/api/v1/releases/latest?')) ++checks;
    response.writeHead(200, { 'Content-Type': 'application/json' });
    response.end(JSON.stringify({ data: release }));
  });
  await new Promise<void>((resolve) => releases.listen(0, '127.0.0.1', resolve));
  stage.onEnd(() => releases.close());
  return { url: `http://127.0.0.1:${(releases.address() as AddressInfo).port}`, checks: () => checks };
}

// The next loopback address in the same /24 network.
function neighbour(host: string): string {
  const parts = host.split('.').map(Number);
  parts[3] = (parts[3] % 250) + 1;
  return parts.join('.');
}

// One OSC 1.0 message with int or string arguments, as a cue program sends it.
function oscMessage(address: string, ...args: (number | string)[]): Buffer {
  const text = (value: string) => {
    const bytes = Buffer.from(value + '\0');
    return Buffer.concat([bytes, Buffer.alloc((4 - (bytes.length % 4)) % 4)]);
  };
  const values = args.map((arg) => {
    if (typeof arg === 'string') return text(arg);
    const int = Buffer.alloc(4);
    int.writeInt32BE(arg);
    return int;
  });
  return Buffer.concat([text(address), text(',' + args.map((arg) => (typeof arg === 'string' ? 's' : 'i')).join('')), ...values]);
}

// Sends one message from a socket of its own and returns the text arguments of the first reply.
async function oscExchange(port: number, message: Buffer): Promise<string[]> {
  const socket = createSocket('udp4');
  try {
    const reply = new Promise<Buffer>((resolve) => socket.once('message', resolve));
    await new Promise<void>((resolve) => socket.bind(0, '127.0.0.1', resolve));
    socket.send(message, port, '127.0.0.1');
    const bytes = await Promise.race([reply, new Promise<Buffer>((_, reject) => setTimeout(() => reject(new Error('no OSC reply')), 5000))]);
    return bytes.toString('utf8').split('\0').filter((part) => part !== '' && !part.startsWith(','));
  } finally {
    socket.close();
  }
}

async function freeUdpPort(): Promise<number> {
  const socket = createSocket('udp4');
  await new Promise<void>((resolve) => socket.bind(0, '127.0.0.1', resolve));
  const { port } = socket.address();
  socket.close();
  return port;
}

describe('settings', () => {
  it('lists the consoles found on two loopback addresses and switches to the one picked', async (ctx) => {
    const settings = await openSettings(ctx, { QELVO_MIXER_DISCOVERY: 'configured' });
    const second = await stage.simulator(ctx.task.name, 'krovel20', neighbour(first.host));
    await settings.getByRole('button', { name: 'Procurar mesas' }).click();
    await settings.getByRole('progressbar', { name: 'Procurando mesas na rede…' }).waitFor();
    await session!.shot('searching');
    const found = settings.getByRole('list', { name: 'Mesas encontradas' });
    await found.waitFor({ timeout: 30_000 });
    await session!.shot('found');
    const row = (host: string) => found.locator(`[data-host="${host}"]`);
    await expect(row(first.host).textContent()).resolves.toContain('Vantrel 16');
    await expect(row(first.host).textContent()).resolves.toContain('(atual)');
    await expect(row(second.host).textContent()).resolves.toContain('Krovel 20');
    await row(second.host).getByRole('button', { name: 'Usar esta mesa' }).click();
    await settings.getByRole('status').filter({ hasText: `Mesa definida: ${second.host}` }).waitFor();
    expect((await api(service!, 'GET', '/api/config')).mixer_host).toBe(second.host);
    await expect(settings.getByTestId('current-host').textContent()).resolves.toBe(second.host);
    // The mixer view behind follows the new console.
    await settings.getByRole('button', { name: 'Fechar' }).click();
    await waitFor('the Krovel 20 strips', async () => (await session!.page.locator('.model').textContent()) === 'Krovel 20');
  }, 90_000);

  it('opens the OSC door with its warning, and a cue program then drives the console', async (ctx) => {
    const settings = await openSettings(ctx);
    const section = settings.getByRole('region', { name: 'OSC (controle por programas de show)' });
    await section.getByText('Desligado.', { exact: true }).waitFor();
    await section.getByText(/um endereço permitido controla a mesa inteira/).waitFor();
    const port = await freeUdpPort();
    await section.getByLabel('Receber comandos OSC').check();
    await section.getByLabel('Porta UDP').fill(String(port));
    await section.getByLabel(/Endereços permitidos/).fill('127.0.0.0/8\npalco');
    await section.getByRole('button', { name: 'Salvar OSC' }).click();
    await section.getByText('Endereço permitido inválido: palco', { exact: true }).waitFor();
    await section.getByLabel(/Endereços permitidos/).fill('127.0.0.0/8\n192.168.1.0/24');
    await section.getByRole('button', { name: 'Salvar OSC' }).click();
    await section.getByText('Configuração OSC salva.', { exact: true }).waitFor();
    await section.getByText(`Recebendo na porta UDP ${port} · 0 assinantes.`, { exact: true }).waitFor();
    expect(await api(service!, 'GET', '/api/osc')).toMatchObject({ enabled: true, port, allowed: ['127.0.0.0/8', '192.168.1.0/24'] });

    expect(await oscExchange(port, oscMessage('/ch/1/name', 'Voz'))).toEqual(['/ack', 'Comando aplicado', '/ch/1/name']);
    expect(await oscExchange(port, oscMessage('/ch/99/mute', 1))).toEqual(['/error', 'Endereço OSC desconhecido: /ch/99/mute', '/ch/99/mute']);

    await section.getByLabel('Receber comandos OSC').uncheck();
    await section.getByRole('button', { name: 'Salvar OSC' }).click();
    await section.getByText('Desligado.', { exact: true }).waitFor();
  }, 90_000);

  it('sets, changes and removes the access PIN with the service messages', async (ctx) => {
    const settings = await openSettings(ctx);
    const section = settings.getByRole('region', { name: 'PIN de acesso' });
    const outcome = (text: string) => section.getByText(text, { exact: true }).waitFor();
    await section.getByLabel('Novo PIN').fill('123');
    await section.getByRole('button', { name: 'Definir PIN' }).click();
    await outcome('O PIN deve ter de 4 a 12 dígitos');
    await section.getByLabel('Novo PIN').fill('4321');
    await section.getByRole('button', { name: 'Definir PIN' }).click();
    await outcome('PIN de acesso salvo.');
    expect((await api(service!, 'GET', '/api/config')).auth_required).toBe(true);
    // The session's PIN goes with the guarded requests.
    await settings.getByRole('button', { name: 'Novo músico' }).click();
    await settings.getByLabel('Nome').fill('Lia');
    await settings.getByLabel('1 · Bumbo', { exact: true }).check();
    await settings.getByRole('button', { name: 'Salvar músico' }).click();
    await settings.getByText('Músico criado.', { exact: true }).waitFor();

    await section.getByLabel('PIN atual').fill('0000');
    await section.getByLabel('Novo PIN').fill('5678');
    await section.getByRole('button', { name: 'Trocar PIN' }).click();
    await outcome('PIN atual incorreto');
    await section.getByLabel('PIN atual').fill('4321');
    await section.getByRole('button', { name: 'Remover PIN' }).click();
    await outcome('PIN de acesso removido.');
    expect((await api(service!, 'GET', '/api/config')).auth_required).toBe(false);
  }, 90_000);

  it('edits, exports, deletes after a confirmation and imports the musicians back', async (ctx) => {
    const settings = await openSettings(ctx);
    await api(service!, 'POST', '/api/musicos', { name: 'Eva', auxiliary: 3, sources: ['input:2', 'fx_return:1'], pin: '1234' });
    await session!.page.reload();
    await session!.page.getByRole('button', { name: 'Configurações' }).click();
    const list = settings.getByRole('list', { name: 'Perfis de músicos' });
    await list.getByText('Eva').waitFor();

    await list.getByRole('button', { name: 'Editar' }).click();
    const form = settings.getByRole('form', { name: 'Editar Eva' });
    expect(await form.getByLabel('2 · Caixa', { exact: true }).isChecked()).toBe(true);
    await form.getByLabel('Nome').fill('Eva Lima');
    await form.getByLabel('Retorno').selectOption('4');
    await form.getByLabel('2 · Caixa', { exact: true }).uncheck();
    await form.getByLabel('Ativo').uncheck();
    await form.getByRole('button', { name: 'Salvar músico' }).click();
    await settings.getByText('Músico salvo.', { exact: true }).waitFor();
    await list.getByText('desativado').waitFor();
    // An empty PIN field keeps the PIN.
    expect((await api(service!, 'GET', '/api/musicos')).profiles).toMatchObject([
      { name: 'Eva Lima', auxiliary: 4, sources: ['fx_return:1'], enabled: false, has_pin: true },
    ]);

    const [file] = await Promise.all([session!.page.waitForEvent('download'), settings.getByRole('button', { name: 'Exportar perfis' }).click()]);
    expect(file.suggestedFilename()).toBe('qelvo-mixer-musicos.json');
    const exported = readFileSync((await file.path())!, 'utf8');
    expect(JSON.parse(exported)).toMatchObject({ format: 'qelvo-mixer-musicians', version: 1, profiles: [{ name: 'Eva Lima', auxiliary: 4 }] });

    await list.getByRole('button', { name: 'Excluir' }).click();
    const confirm = session!.page.getByRole('alertdialog', { name: 'Excluir Eva Lima?' });
    await session!.shot('delete-confirm');
    expect((await api(service!, 'GET', '/api/musicos')).profiles).toHaveLength(1);
    await confirm.getByRole('button', { name: 'Excluir músico' }).click();
    await list.getByText('Nenhum músico cadastrado.').waitFor();
    expect((await api(service!, 'GET', '/api/musicos')).profiles).toEqual([]);

    await settings.getByLabel('Importar perfis').setInputFiles({ name: 'perfis.json', mimeType: 'application/json', buffer: Buffer.from(exported) });
    await settings.getByText('1 perfil importado.', { exact: true }).waitFor();
    await list.getByText('Eva Lima').waitFor();
    expect((await api(service!, 'GET', '/api/musicos')).profiles).toMatchObject([{ name: 'Eva Lima', sources: ['fx_return:1'], has_pin: false }]);
  });

  it('shows the service message when an imported file is refused', async (ctx) => {
    const settings = await openSettings(ctx);
    const cases = [
      ['{"format": "outro", "version": 1, "profiles": []}', 'Arquivo de perfis incompatível com o Qelvo Mixer'],
      ['perfis: Ana, Bia', 'O corpo da requisição deve ser um objeto JSON'],
      ['{"format": "qelvo-mixer-musicians", "version": 1, "profiles": [{"name": "Ana"}, 7]}', 'Perfil 2 inválido'],
    ];
    for (const [content, message] of cases) {
      await settings.getByLabel('Importar perfis').setInputFiles({ name: 'perfis.json', mimeType: 'application/json', buffer: Buffer.from(content) });
      await settings.getByRole('alert').filter({ hasText: new RegExp(`^${message}$`) }).waitFor();
    }
    await session!.shot('import-refused');
    expect((await api(service!, 'GET', '/api/musicos')).profiles).toEqual([]);
  });

  it("shows the musicians' address as a QR code that decodes to it", async (ctx) => {
    const settings = await openSettings(ctx);
    const { url } = await api(service!, 'GET', '/api/musicos/acesso');
    const qr = settings.getByRole('img', { name: 'Código QR do endereço dos músicos' });
    await qr.scrollIntoViewIfNeeded();
    const picture = PNG.sync.read(await qr.screenshot());
    expect(jsQR(new Uint8ClampedArray(picture.data), picture.width, picture.height)?.data).toBe(url);
    await expect(settings.getByTestId('musician-url').textContent()).resolves.toBe(url);
    expect(url).toMatch(new RegExp(`^http://127\\.[0-9.]+:${service!.port}/monitor$`));
  });

  it('shows the update status of a build without a release service', async (ctx) => {
    const settings = await openSettings(ctx);
    const section = settings.getByRole('region', { name: 'Atualizações' });
    await expect(section.getByTestId('update-message').textContent()).resolves.toBe(
      'Atualizações online não estão configuradas nesta compilação.',
    );
    await expect(section.textContent()).resolves.toContain('0.1.0-dev');
    expect(await section.getByRole('button', { name: 'Verificar agora' }).isDisabled()).toBe(true);
    expect(await section.getByRole('button', { name: 'Instalar' }).count()).toBe(0);
  });

  it('shows a published release, checks again on request and shows the install answer', async (ctx) => {
    const remote = await releaseService({
      version: '0.2.0',
      title: 'Qelvo Mixer 0.2',
      release_notes: 'Correções no monitor dos músicos.',
      published_at: '2026-12-01T10:00:00+00:00',
      file: { download_url: 'http://127.0.0.1:9/setup.exe', name: 'setup.exe', size_bytes: 2, sha256: 'ab'.repeat(32) },
    });
    const settings = await openSettings(ctx, { QELVO_MIXER_UPDATE_URL: remote.url });
    const section = settings.getByRole('region', { name: 'Atualizações' });
    const message = section.getByTestId('update-message');
    await waitFor('the release', async () => (await message.textContent()) === 'Qelvo Mixer 0.2.0 está disponível.');
    await expect(section.textContent()).resolves.toContain('Correções no monitor dos músicos.');
    expect(remote.checks()).toBe(1);
    await section.getByRole('button', { name: 'Verificar agora' }).click();
    await waitFor('a forced check', () => remote.checks() === 2);

    await section.getByRole('button', { name: 'Instalar' }).click();
    const confirm = session!.page.getByRole('alertdialog', { name: 'Instalar a versão 0.2.0?' });
    await session!.shot('install-confirm');
    await confirm.getByRole('button', { name: 'Instalar agora' }).click();
    // This machine's platform has no installer: the service's refusal is the answer shown.
    await section.getByRole('alert').filter({ hasText: /^Atualização automática não é suportada em linux\.$/ }).waitFor();
  });
});
