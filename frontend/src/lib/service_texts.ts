// The console client's refusals are English on the wire; the page shows them in Portuguese
// through this one table, and keeps the original for the log. Texts the service already
// writes in Portuguese pass through unchanged.
import { bound } from './numbers';

// What a range refusal names, as a Portuguese sentence begins.
const SUBJECTS: Record<string, string> = {
  'input gain': 'O ganho de entrada',
  'input delay': 'O atraso da entrada',
  'output delay': 'O atraso da saída',
  'digital input delay': 'O atraso da entrada digital',
  'fader level': 'O nível do fader',
  level: 'O nível',
  pan: 'O pan',
  frequency: 'A frequência',
  'high-pass frequency': 'A frequência do passa-altas',
  'low-pass frequency': 'A frequência do passa-baixas',
  'sine frequency': 'A frequência do seno',
  'EQ gain': 'O ganho do EQ',
  'EQ Q': 'O Q do EQ',
  'output parametric EQ Q': 'O Q do EQ paramétrico',
  'EQ band': 'A banda do EQ',
  'compressor threshold': 'O limiar do compressor',
  'compressor ratio': 'A razão do compressor',
  'compressor attack': 'O ataque do compressor',
  'compressor release': 'O release do compressor',
  'compressor makeup gain': 'O ganho de compensação do compressor',
  'gate threshold': 'O limiar do gate',
  'gate attack': 'O ataque do gate',
  'gate hold': 'O hold do gate',
  'effect algorithm': 'O algoritmo do efeito',
  effect: 'O efeito',
  'effect processor': 'O processador de efeitos',
  'aux bus': 'O aux',
  auxiliary: 'O aux',
  'logical auxiliary': 'O aux',
  DCA: 'O DCA',
  'FX return': 'O retorno de efeito',
  'input channel': 'O canal de entrada',
  'logical input channel': 'O canal de entrada',
  'input strip': 'O canal',
  'mute group': 'O grupo de mute',
  'phantom group': 'O grupo de phantom',
  'scene index': 'A cena',
  'hardware input': 'A entrada física',
  'hardware output': 'A saída física',
  'recorder channel': 'A trilha do gravador',
  'input record level': 'O nível de gravação',
  'record return level': 'O nível de retorno da gravação',
  'file id': 'O arquivo',
  'player entry': 'A faixa',
};

const UNITS: Record<string, string> = { dB: ' dB', Hz: ' Hz', ms: ' ms', percent: '%' };

const RANGE = /^(.+?) must be between (\S+)(?: (dB|Hz|ms|percent))? and (\S+)(?: (dB|Hz|ms|percent))?$/;

// Whole texts.
const EXACT: Record<string, string> = {
  'mixer is not connected': 'A mesa não está conectada.',
  'object name must contain at most 31 UTF-8 bytes': 'O nome pode ter no máximo 31 bytes (acentos contam dois).',
  'encoded scene name cannot exceed 31 bytes': 'O nome da cena pode ter no máximo 31 bytes (acentos contam dois).',
  'REC/PLAY is not available on this input channel': 'REC/PLAY não está disponível neste canal.',
  'gate decay must be one of 2, 4, 8, 16, or 32': 'O decay do gate deve ser 2, 4, 8, 16 ou 32.',
  'signal mode must be 1, 2, or 3': 'O modo do sinal deve ser 1, 2 ou 3.',
  'destination must be AUX1..AUX8, L, or R': 'Destino inválido: escolha AUX1 a AUX8, L ou R.',
  "master side must be 'L' or 'R'": 'O lado deve ser L ou R.',
  "side must be 'L' or 'R'": 'O lado deve ser L ou R.',
  'media source must be player, recorder, bluetooth, usb_audio, optical, or coax': 'Fonte de mídia inválida.',
  'field must be type, frequency, gain, or q': 'Ajuste de EQ inválido.',
  'Connection refused': 'A mesa recusou a conexão.',
  'Connection reset by peer': 'A mesa encerrou a conexão.',
  'End of file': 'A mesa encerrou a conexão.',
  'Network is unreachable': 'A rede da mesa está fora de alcance.',
  'No route to host': 'A mesa está fora de alcance.',
  'Host is unreachable': 'A mesa está fora de alcance.',
  'Operation canceled': 'A operação foi cancelada.',
};

// Features the service refuses on the 32-channel models.
const NOT_CONFIRMED = /not confirmed/;
const ENGLISH = /\b(must|cannot|is not|are not|not available)\b/;

export const UNKNOWN_REFUSAL = 'A mesa recusou o comando.';

export function portuguese(text: string): string {
  const exact = EXACT[text];
  if (exact) return exact;
  const range = RANGE.exec(text);
  if (range && SUBJECTS[range[1]]) {
    const [, subject, low, lowUnit, high, highUnit] = range;
    const unit = UNITS[highUnit ?? lowUnit ?? ''] ?? '';
    return `${SUBJECTS[subject]} deve estar entre ${bound(low)} e ${bound(high)}${unit}.`;
  }
  if (NOT_CONFIRMED.test(text)) return 'Este recurso ainda não está disponível nos modelos de 32 canais.';
  if (ENGLISH.test(text)) return UNKNOWN_REFUSAL;
  return text;
}

// The text for the user; an English original goes to the log.
export function forUser(text: string): string {
  const shown = portuguese(text);
  if (shown !== text) console.info(`Mensagem do serviço: ${text}`);
  return shown;
}
