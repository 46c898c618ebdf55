import { describe, expect, it } from 'vitest';
import { escapeHtml, rowsHtml } from './library_rows';

describe('library rows', () => {
  it('escapes names, so a file name is never markup', () => {
    expect(escapeHtml(`<img src=x onerror="a()">&'`)).toBe('&lt;img src=x onerror=&quot;a()&quot;&gt;&amp;&#39;');
  });

  it('writes one tree item per row with its level, state and the playing track selected', () => {
    const html = rowsHtml(
      [
        { key: '/1', depth: 0, open: true, entry: { id: 1, name: 'Louvor & <Culto>', kind: 'folder', flags: 0, position: 1 } },
        { key: '/1/7', depth: 1, open: false, entry: { id: 7, name: 'Hino.mp3', kind: 'track', flags: 1, position: 1 } },
      ],
      7,
    );
    expect(html).toBe(
      '<li class="folder open"><button type="button" aria-expanded="true" data-row="0">Louvor &amp; &lt;Culto&gt;</button></li>' +
        '<li class="track" style="padding-left:18px"><button type="button" data-row="1" data-file="7" aria-current="true">Hino.mp3</button></li>',
    );
  });
});
