import { describe, expect, it } from 'vitest';
import { INVALID_ADDRESS, isIpv4, lanErrors, lanFormFrom } from './ipv4';

describe('IPv4 addresses', () => {
  it.each([
    ['192.168.1.20', true],
    ['0.0.0.0', true],
    ['255.255.255.255', true],
    [' 10.0.0.1 ', true],
    ['192.168.001.1', false],
    ['256.1.1.1', false],
    ['1.2.3', false],
    ['1.2.3.4.5', false],
    ['1.2.3.-4', false],
    ['a.b.c.d', false],
    ['', false],
  ])('%j is valid: %s', (text, valid) => {
    expect(isIpv4(text)).toBe(valid);
  });

  it('requires every address, also with DHCP on', () => {
    const form = { dhcp: true, ip: '192.168.1.20', netmask: '255.255.255.0', gateway: '', dns: '8.8.8.08' };
    expect(lanErrors(form)).toEqual({ gateway: INVALID_ADDRESS, dns: INVALID_ADDRESS });
  });

  it("fills the form from the console's network fields", () => {
    expect(lanFormFrom({ ETH_DHCP: 'on', ETH_IP: '10.0.0.5', ETH_NETMASK: '255.0.0.0', WIFI_MODE: 'ap' })).toEqual({
      dhcp: true,
      ip: '10.0.0.5',
      netmask: '255.0.0.0',
      gateway: '',
      dns: '',
    });
    expect(lanFormFrom(null).dhcp).toBe(false);
  });
});
