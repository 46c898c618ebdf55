// The rows of the library tree, written straight into the list as one piece of markup: a
// stick may hold a thousand entries, and the browser's parser builds them far faster than a
// component per row. A plain list of buttons (folders say whether they are open), which Tab
// and the screen reader's list keys walk without a tree's arrow-key contract.
import type { LibraryRow } from './library_tree';

const ESCAPES: Record<string, string> = { '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;', "'": '&#39;' };

export function escapeHtml(text: string): string {
  return text.replace(/[&<>"']/g, (c) => ESCAPES[c]);
}

export function rowsHtml(rows: readonly LibraryRow[], current: number | undefined): string {
  let html = '';
  rows.forEach((row, i) => {
    const indent = row.depth ? ` style="padding-left:${row.depth * 18}px"` : '';
    const name = escapeHtml(row.entry.name);
    if (row.entry.kind === 'folder') {
      html += `<li class="folder${row.open ? ' open' : ''}"${indent}><button type="button" aria-expanded="${row.open}" data-row="${i}">${name}</button></li>`;
    } else {
      const id = row.entry.id;
      const playing = id === current ? ' aria-current="true"' : '';
      html += `<li class="track"${indent}><button type="button" data-row="${i}" data-file="${id}"${playing}>${name}</button></li>`;
    }
  });
  return html;
}

// The playing track's row, marked without building the rows again.
export function markCurrent(list: HTMLElement, current: number | undefined): void {
  for (const playing of list.querySelectorAll('button[aria-current]')) playing.removeAttribute('aria-current');
  if (current === undefined) return;
  list.querySelector(`button[data-file="${current}"]`)?.setAttribute('aria-current', 'true');
}
