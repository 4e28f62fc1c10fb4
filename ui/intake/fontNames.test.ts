import { describe, expect, it } from 'vitest';
import { normaliseFontName } from './fontNames';

describe('font names fold to one spelling per family', () => {
  const table = new Map([
    ['ËÎÌå', ['宋体']],
    ['方正小标宋简体', ['FZXiaoBiaoSong-B05S']],
  ]);
  it.each<[string | null, string | null]>([
    ['宋体', '宋体'],
    ['SimSun', '宋体'],
    ['simsun', '宋体'],
    ['宋体 (中文正文)', '宋体'],
    ['宋体（中文正文）', '宋体'],
    ['SimHei', '黑体'],
    ['楷体_GB2312', '楷体'],
    ['FangSong_GB2312', '仿宋'],
    ['Microsoft YaHei', '微软雅黑'],
    ['Times New Roman (西文正文)', 'Times New Roman'],
    ['ËÎÌå', '宋体'],
    ['方正小标宋简体', '方正小标宋简体'],
    ['Calibri Light', 'Calibri Light'],
    ['  ', null],
    [null, null],
  ])('%s reads %s', (written, expected) => {
    expect(normaliseFontName(written, table)).toBe(expected);
  });
});
