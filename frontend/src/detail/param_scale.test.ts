import { describe, expect, it } from 'vitest';
import { entryError, formatValue, fromSlider, LOG_SLIDER_STEPS, parseEntry, sliderSteps, snap, toSlider } from './param_scale';

describe('detail control scales', () => {
  it('maps a linear range onto the slider and back at the control resolution', () => {
    const threshold = { min: -80, max: 20, step: 0.5 };
    // One slider position per step, so that an arrow key moves the value by one step.
    expect(sliderSteps(threshold)).toBe(200);
    expect(toSlider(-30, threshold)).toBe(100);
    expect(fromSlider(100, threshold)).toBe(-30);
    expect(fromSlider(101, threshold)).toBe(-29.5);
    expect(toSlider(99, threshold)).toBe(200);
  });

  it('maps a log range by decades and keeps three significant digits', () => {
    const hz = { min: 20, max: 20000, log: true, step: 1 };
    expect(toSlider(200, hz)).toBeCloseTo(LOG_SLIDER_STEPS / 3, 0);
    expect(toSlider(2000, hz)).toBeCloseTo((2 * LOG_SLIDER_STEPS) / 3, 0);
    expect(fromSlider(LOG_SLIDER_STEPS, hz)).toBe(20000);
    expect(snap(1234.5, hz)).toBe(1230);
    expect(snap(57.26, hz)).toBe(57);
    const ratio = { min: 1, max: 100, log: true, step: 0.1 };
    expect(snap(2.04, ratio)).toBe(2);
    expect(snap(37.77, ratio)).toBe(37.8);
  });

  it('reads typed values with a comma or a point, and refuses text', () => {
    expect(parseEntry(' -12,5 ')).toBe(-12.5);
    expect(parseEntry('60')).toBe(60);
    expect(parseEntry('abc')).toBeNull();
    expect(parseEntry('')).toBeNull();
    expect(formatValue(-6, { step: 0.5 })).toBe('-6,0');
    expect(formatValue(1000, { step: 1 })).toBe('1000');
    expect(formatValue(0.7, { step: 0.01 })).toBe('0,70');
    expect(formatValue(20000, { step: 0.1, log: true })).toBe('20000');
    expect(formatValue(19.7, { step: 0.1, log: true })).toBe('19,7');
    expect(formatValue(1.4, { step: 0.01, log: true })).toBe('1,40');
  });
});

describe('typed values checked before sending', () => {
  it.each([
    ['60', { min: 0, max: 48, step: 1 }, 'dB', 'Digite um valor entre 0 e 48 dB.'],
    ['48', { min: 0, max: 48, step: 1 }, 'dB', ''],
    ['-0,5', { min: 0, max: 48, step: 1 }, 'dB', 'Digite um valor entre 0 e 48 dB.'],
    ['10', { min: 19.7, max: 2000, step: 0.1, log: true }, 'Hz', 'Digite um valor entre 19,7 e 2000 Hz.'],
    ['-25', { min: -20, max: 20, step: 0.1 }, 'dB', 'Digite um valor entre −20 e 20 dB.'],
    ['30', { min: 0.6, max: 28.08, step: 0.01, log: true }, '', 'Digite um valor entre 0,60 e 28,08.'],
    ['12,5', { min: 0, max: 48, step: 1 }, 'dB', ''],
    ['doze', { min: 0, max: 48, step: 1 }, 'dB', 'Digite um número.'],
    ['', { min: 0, max: 48, step: 1 }, 'dB', 'Digite um número.'],
  ])('%s in %o', (text, scale, unit, message) => {
    expect(entryError(text, scale, unit)).toBe(message);
  });
});
