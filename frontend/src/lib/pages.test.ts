import { describe, expect, it } from 'vitest';
import { isMonitorPath, socketUrl } from './pages';

describe('page paths', () => {
  it.each([
    ['/monitor', true],
    ['/monitor/', true],
    ['/monitorar', false],
    ['/', false],
    ['/configuracoes', false],
  ])('%s is the monitor: %s', (path, monitor) => {
    expect(isMonitorPath(path)).toBe(monitor);
  });

  it.each([
    ['http:', '', 'ws://192.0.2.4:8765/ws'],
    ['https:', '?musico=1&id=a1', 'wss://192.0.2.4:8765/ws?musico=1&id=a1'],
  ])('opens the control socket beside a %s page', (protocol, query, url) => {
    expect(socketUrl({ protocol, host: '192.0.2.4:8765' }, query)).toBe(url);
  });
});
