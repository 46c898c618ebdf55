// The musicians' address as a QR code: one SVG path of dark modules, with the quiet zone of
// four modules that phone cameras need around the code.
import { encode } from 'uqr';

export const QUIET_ZONE = 4;

export interface QrPicture {
  size: number; // modules across, quiet zone included
  path: string;
}

export function qrPicture(text: string): QrPicture {
  const { data, size } = encode(text, { ecc: 'M', border: QUIET_ZONE });
  let path = '';
  data.forEach((row, y) => {
    let x = 0;
    while (x < size) {
      if (!row[x]) {
        ++x;
        continue;
      }
      const start = x;
      while (x < size && row[x]) ++x;
      path += `M${start} ${y}h${x - start}v1h${start - x}z`;
    }
  });
  return { size, path };
}
