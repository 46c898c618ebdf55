// The rows of the library tree, written straight into the list as one piece of markup: a
// stick may hold a thousand entries, and the browser's parser builds them far faster than a
// component per row.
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
      html += `<li role="treeitem" aria-level="${row.depth + 1}" aria-expanded="${row.open}" aria-selected="false" class="folder${row.open ? ' open' : ''}"${indent}><button type="button" data-row="${i}">${name}</button></li>`;
    } else {
      const id = row.entry.id;
      html += `<li role="treeitem" aria-level="${row.depth + 1}" aria-selected="${id === current}" class="track"${indent}><button type="button" data-row="${i}" data-file="${id}">${name}</button></li>`;
    }
  });
  return html;
}

// The playing track's row, marked without building the rows again.
export function markCurrent(list: HTMLElement, current: number | undefined): void {
  for (const selected of list.querySelectorAll('li.track[aria-selected="true"]')) selected.setAttribute('aria-selected', 'false');
  if (current === undefined) return;
  list.querySelector(`button[data-file="${current}"]`)?.parentElement?.setAttribute('aria-selected', 'true');
}
