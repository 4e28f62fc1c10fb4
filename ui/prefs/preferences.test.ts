import { describe, expect, it } from 'vitest';
import { densityToast, themeToast } from './preferences';

describe('preference toasts', () => {
  it.each([
    ['paper', '已切换到「纸白」主题'],
    ['celadon', '已切换到「青瓷」主题'],
    ['amber', '已切换到「暖陶」主题'],
    ['ink', '已切换到「墨蓝」主题'],
    ['midnight', '已切换到「墨蓝」主题'],
    ['Paper', '已切换到「墨蓝」主题'],
  ])('names theme %j in its toast', (id, text) => {
    expect(themeToast(id)).toBe(text);
  });

  it.each([
    ['compact', '界面密度：紧凑'],
    ['cozy', '界面密度：宽松'],
    ['standard', '界面密度：标准'],
    ['roomy', '界面密度：标准'],
  ])('names density %j in its toast', (id, text) => {
    expect(densityToast(id)).toBe(text);
  });
});
