// Keeps the phone's screen on while the mix is open, where the browser can (Screen Wake
// Lock). The browser drops the lock when the page is hidden; it is taken again on return.
export function keepScreenAwake(): () => void {
  const wakeLock = (navigator as Navigator & { wakeLock?: { request(type: 'screen'): Promise<{ release(): Promise<void> }> } }).wakeLock;
  if (!wakeLock) return () => {};
  let sentinel: { release(): Promise<void> } | null = null;
  let active = true;
  const take = () => {
    if (!active || document.visibilityState !== 'visible') return;
    wakeLock.request('screen').then(
      (lock) => {
        if (active) sentinel = lock;
        else void lock.release().catch(() => {});
      },
      () => {}, // refused (battery saver, no permission): the screen may sleep
    );
  };
  take();
  document.addEventListener('visibilitychange', take);
  return () => {
    active = false;
    document.removeEventListener('visibilitychange', take);
    void sentinel?.release().catch(() => {});
    sentinel = null;
  };
}
