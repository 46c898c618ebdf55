// A range input sends live values only while a finger or the mouse holds it; a key press is
// one final change (the browser fires both events for it).
export function rangeGesture(onvalue: (value: number, live: boolean) => void) {
  let held = false;
  const read = (event: Event) => Number((event.currentTarget as HTMLInputElement).value);
  return {
    onpointerdown: () => (held = true),
    onpointerup: () => (held = false),
    onpointercancel: () => (held = false),
    oninput: (event: Event) => {
      if (held) onvalue(read(event), true);
    },
    onchange: (event: Event) => {
      held = false;
      onvalue(read(event), false);
    },
  };
}
