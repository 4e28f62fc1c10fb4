import { describe, expect, it } from 'vitest';
import { phaseForProgress, remainingForProgress } from './progress';

describe('progress texts', () => {
  it.each([
    [0, '解析文档结构', '9 分钟'],
    [5, '解析文档结构', '9 分钟'],
    [19.9, '解析文档结构', '7 分钟'],
    [20, '比对学科知识库', '7 分钟'],
    [37.5, '比对学科知识库', '6 分钟'],
    [50, '结构诊断与评分', '5 分钟'],
    [83, '参考文献核验', '2 分钟'],
    [84, '参考文献核验', '1 分钟'],
    [100, '参考文献核验', '1 分钟'],
    [-3, '解析文档结构', '9 分钟'],
  ])('at %s %% reads %s with %s left (halves round up, never below one minute)', (pct, phase, remain) => {
    expect(phaseForProgress(pct)).toBe(phase);
    expect(remainingForProgress(pct)).toBe(remain);
  });
});
