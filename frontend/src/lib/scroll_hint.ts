// A box that scrolls sideways shows a faded edge on each side where more of it lies hidden: a
// phone draws no scroll bar, and a grid cut off at the screen's edge looks complete.

// The sides of a box with content out of sight, from its scroll position and sizes in pixels.
export function hiddenSides(scrollLeft: number, scrollWidth: number, clientWidth: number): { left: boolean; right: boolean } {
  // Zoomed pages scroll by fractions of a pixel: a pixel short of an end counts as the end.
  return { left: scrollLeft > 1, right: scrollLeft + clientWidth < scrollWidth - 1 };
}

// Svelte action: keeps the classes `more-left` and `more-right` (app.css fades those edges).
export function scrollHint(node: HTMLElement) {
  const update = () => {
    const sides = hiddenSides(node.scrollLeft, node.scrollWidth, node.clientWidth);
    node.classList.toggle('more-left', sides.left);
    node.classList.toggle('more-right', sides.right);
  };
  // The box's own size and its content's both change what is hidden.
  const resize = new ResizeObserver(update);
  resize.observe(node);
  if (node.firstElementChild) resize.observe(node.firstElementChild);
  node.addEventListener('scroll', update, { passive: true });
  update();
  return {
    destroy() {
      resize.disconnect();
      node.removeEventListener('scroll', update);
    },
  };
}
