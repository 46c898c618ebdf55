import { mount } from 'svelte';
import MonitorApp from './MonitorApp.svelte';

// Added to the home screen, the page opens on the monitor, portrait, without the browser's bars.
function addHead(tag: string, attributes: Record<string, string>): void {
  const element = document.createElement(tag);
  for (const [name, value] of Object.entries(attributes)) element.setAttribute(name, value);
  document.head.append(element);
}
addHead('link', { rel: 'manifest', href: '/monitor.webmanifest' });
addHead('meta', { name: 'mobile-web-app-capable', content: 'yes' });
addHead('meta', { name: 'apple-mobile-web-app-capable', content: 'yes' });
addHead('meta', { name: 'apple-mobile-web-app-title', content: 'Monitor' });
document.title = 'Monitor — Qelvo Mixer';

mount(MonitorApp, { target: document.getElementById('app')! });
