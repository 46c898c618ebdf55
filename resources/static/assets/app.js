// Shows what the service reports, so a browser can check that serving and the API work.
async function show() {
  const text = (id, value) => { document.getElementById(id).textContent = value; };
  try {
    const health = await (await fetch('/api/health')).json();
    const config = await (await fetch('/api/config')).json();
    text('service', `${health.service} ${health.version}`);
    text('mixer', config.mixer_host);
    text('connected', health.connected ? 'sim' : 'não');
    text('auth', config.auth_required ? 'exigido' : 'não exigido');
  } catch (error) {
    text('service', `indisponível (${error})`);
  }
}
show();
setInterval(show, 5000);
