// The console takes its wired LAN settings only as plain dotted quads.

const OCTET = '(?:25[0-5]|2[0-4]\\d|1\\d\\d|[1-9]?\\d)';
const DOTTED_QUAD = new RegExp(`^${OCTET}(?:\\.${OCTET}){3}$`);

// Four decimal numbers 0 to 255 without leading zeros ("192.168.001.1" is refused).
export function isIpv4(text: string): boolean {
  return DOTTED_QUAD.test(text.trim());
}

export interface LanForm {
  dhcp: boolean;
  ip: string;
  netmask: string;
  gateway: string;
  dns: string;
}

export const LAN_FIELDS = ['ip', 'netmask', 'gateway', 'dns'] as const;
export type LanField = (typeof LAN_FIELDS)[number];

export const INVALID_ADDRESS = 'Informe um endereço IPv4 válido (por exemplo 192.168.1.20).';

// The fields the page refuses before sending: every address is required, DHCP or not, since
// the console keeps them for when DHCP is switched off.
export function lanErrors(form: LanForm): Partial<Record<LanField, string>> {
  const errors: Partial<Record<LanField, string>> = {};
  for (const field of LAN_FIELDS) if (!isIpv4(form[field])) errors[field] = INVALID_ADDRESS;
  return errors;
}

// The console's own text fields (ETH_IP and the like) as a form; absent ones stay empty.
export function lanFormFrom(network: Record<string, unknown> | null | undefined): LanForm {
  const text = (key: string) => (typeof network?.[key] === 'string' ? (network[key] as string).trim() : '');
  return {
    dhcp: text('ETH_DHCP').toLowerCase() === 'on',
    ip: text('ETH_IP'),
    netmask: text('ETH_NETMASK'),
    gateway: text('ETH_GATEWAY'),
    dns: text('ETH_DNS'),
  };
}
