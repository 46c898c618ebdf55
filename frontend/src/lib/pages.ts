// The page's paths: the service answers every path with the same page.
export const MONITOR_PATH = '/monitor';

export function isMonitorPath(pathname: string): boolean {
  return pathname === MONITOR_PATH || pathname.startsWith(`${MONITOR_PATH}/`);
}

// The control socket's address on the service that served this page.
export function socketUrl(location: Pick<Location, 'protocol' | 'host'>, query = ''): string {
  const scheme = location.protocol === 'https:' ? 'wss' : 'ws';
  return `${scheme}://${location.host}/ws${query}`;
}
