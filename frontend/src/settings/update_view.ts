// How the update status reads in the settings.

// "16/12/2026 14:05", in the machine's time zone; "nunca" before the first check.
export function checkedAt(iso: string | null | undefined, timeZone?: string): string {
  if (!iso) return 'nunca';
  const when = new Date(iso);
  if (Number.isNaN(when.getTime())) return iso;
  return when.toLocaleString('pt-BR', { dateStyle: 'short', timeStyle: 'short', timeZone });
}

// Release notes and titles come as the release service wrote them: text as it is, anything
// else as JSON; nothing for null.
export function plainText(value: unknown): string {
  if (value === null || value === undefined) return '';
  if (typeof value === 'string') return value;
  return JSON.stringify(value, null, 2);
}
