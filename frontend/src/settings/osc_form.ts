// The OSC section's form: the allow-list as one entry per line, and what the service reports.
export interface OscView {
  enabled: boolean;
  port: number | null;
  listening: boolean;
  listening_port: number | null;
  allowed: string[];
  subscribers: number;
  port_from_environment: boolean;
}

// One address or network per line; commas and blanks separate too, empty lines are dropped.
export function allowedEntries(text: string): string[] {
  return text
    .split(/[\s,]+/)
    .map((entry) => entry.trim())
    .filter((entry) => entry !== '');
}

export function allowedText(entries: string[]): string {
  return entries.join('\n');
}

// A port typed by a person: a whole number from 1 to 65535, or null.
export function portNumber(text: string): number | null {
  if (!/^\d{1,5}$/.test(text.trim())) return null;
  const port = Number(text.trim());
  return port >= 1 && port <= 65535 ? port : null;
}

// The line under the section's title.
export function oscStatus(view: OscView): string {
  if (!view.enabled) return 'Desligado.';
  if (!view.listening) return `Não foi possível abrir a porta UDP ${view.port}.`;
  const followers = view.subscribers === 1 ? '1 assinante' : `${view.subscribers} assinantes`;
  return `Recebendo na porta UDP ${view.listening_port} · ${followers}.`;
}
