import { mount } from 'svelte';
import App from './App.svelte';
import { Mixer } from './lib/mixer.svelte';
import { socketUrl } from './lib/pages';

const params = new URLSearchParams(location.search);
const mixer = new Mixer(socketUrl(location), '/api/config');
mount(App, { target: document.getElementById('app')!, props: { mixer, desktop: params.get('desktop') === '1' } });
mixer.start();
