// A native modal dialog for a Svelte block: shown with showModal() when the block mounts, so
// focus moves in and stays in, and the rest of the page is inert; Escape closes the top one
// through the owner's own close; focus goes back where it was when the block goes away.
export function modal(dialog: HTMLDialogElement, onclose: () => void) {
  const previous = document.activeElement instanceof HTMLElement ? document.activeElement : null;
  let close = onclose;
  let closing = false;
  const cancel = (event: Event) => {
    event.preventDefault();
    close();
  };
  // The browser may close it itself (a repeated Escape without user activation between).
  const closed = () => {
    if (!closing) close();
  };
  dialog.addEventListener('cancel', cancel);
  dialog.addEventListener('close', closed);
  if (!dialog.open) dialog.showModal();
  return {
    update(next: () => void) {
      close = next;
    },
    destroy() {
      closing = true;
      dialog.removeEventListener('cancel', cancel);
      dialog.removeEventListener('close', closed);
      if (dialog.open) dialog.close();
      if (previous?.isConnected) previous.focus();
    },
  };
}
