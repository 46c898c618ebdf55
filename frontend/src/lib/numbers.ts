// Numbers as a Brazilian reads them: a decimal comma, and a true minus sign where the text
// is for the eye.

export function decimal(value: number, digits: number): string {
  return value.toFixed(digits).replace('.', ',');
}

// A signed reading for a display (+3,5 / −12,0).
export function signed(value: number, digits: number): string {
  const text = decimal(value, digits).replace('-', '−');
  return value > 0 ? `+${text}` : text;
}

// A bound as the console's texts give it ("0.60", "+20", "-80"), in the page's format.
export function bound(text: string): string {
  return text.replace('.', ',').replace(/^-/, '−');
}
