import { mount } from 'svelte';
import App from './App.svelte';
import { Mixer } from './lib/mixer.svelte';
import './app.css';

const params = new URLSearchParams(location.search);
const scheme = location.protocol === 'https:' ? 'wss' : 'ws';
const mixer = new Mixer(`${scheme}://${location.host}/ws`, '/api/config');
mount(App, { target: document.getElementById('app')!, props: { mixer, desktop: params.get('desktop') === '1' } });
mixer.start();
