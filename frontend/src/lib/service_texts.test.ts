import { describe, expect, it } from 'vitest';
import { portuguese, UNKNOWN_REFUSAL } from './service_texts';

describe('service texts in Portuguese', () => {
  it.each([
    ['input gain must be between 0 and 48 dB', 'O ganho de entrada deve estar entre 0 e 48 dB.'],
    ['compressor threshold must be between -80 and +20 dB', 'O limiar do compressor deve estar entre −80 e +20 dB.'],
    ['EQ Q must be between 0.60 and 28.08', 'O Q do EQ deve estar entre 0,60 e 28,08.'],
    ['sine frequency must be between 20 and 20000 Hz', 'A frequência do seno deve estar entre 20 e 20000 Hz.'],
    ['fader level must be between -100 dB and +10 dB', 'O nível do fader deve estar entre −100 e +10 dB.'],
    ['compressor attack must be between 0.1 and 1000 ms', 'O ataque do compressor deve estar entre 0,1 e 1000 ms.'],
    ['input record level must be between 0 and 100 percent', 'O nível de gravação deve estar entre 0 e 100%.'],
    ['pan must be between -1.0 and +1.0', 'O pan deve estar entre −1,0 e +1,0.'],
    ['scene index must be between 1 and 12', 'A cena deve estar entre 1 e 12.'],
    ['mixer is not connected', 'A mesa não está conectada.'],
    ['object name must contain at most 31 UTF-8 bytes', 'O nome pode ter no máximo 31 bytes (acentos contam dois).'],
    ['gate decay must be one of 2, 4, 8, 16, or 32', 'O decay do gate deve ser 2, 4, 8, 16 ou 32.'],
    ['Connection refused', 'A mesa recusou a conexão.'],
    ['VT32 media transport/status protocol is not confirmed', 'Este recurso ainda não está disponível nos modelos de 32 canais.'],
    // English the table does not know: a plain refusal, never the English.
    ['raw widget value must be between 0 and 9', UNKNOWN_REFUSAL],
    ['chunk_size cannot be negative', UNKNOWN_REFUSAL],
    // The service's own Portuguese passes through.
    ['Destino de envio inválido', 'Destino de envio inválido'],
    ['Comando desconhecido: control', 'Comando desconhecido: control'],
    ['Endereço alterado para 10.0.0.5; reconectando…', 'Endereço alterado para 10.0.0.5; reconectando…'],
    ['', ''],
  ])('%s', (english, shown) => {
    expect(portuguese(english)).toBe(shown);
  });
});
