// Theme and density catalogs. Pure: the frame and the settings page read them, the style sheet keys on the ids.

export type ThemeId = 'paper' | 'celadon' | 'amber' | 'ink' | 'contrast';
export type DensityId = 'compact' | 'standard' | 'cozy';

export interface Theme {
  id: ThemeId;
  name: string;
  desc: string;
  /** Page background, brand colour and ink colour: the theme's --bg, --brand and --ink. */
  swatch: readonly [string, string, string];
}

export interface Density {
  id: DensityId;
  name: string;
  desc: string;
}

export const themes: readonly Theme[] = [
  { id: 'paper', name: '纸白', desc: '中性蓝 · 最耐看', swatch: ['#F5F7FB', '#2563EB', '#101828'] },
  { id: 'celadon', name: '青瓷', desc: '松石绿 · 偏冷静', swatch: ['#F1F7F5', '#0F766E', '#0F1C1A'] },
  { id: 'amber', name: '暖陶', desc: '琥珀棕 · 偏人文', swatch: ['#FAF6EE', '#B45309', '#1C1917'] },
  { id: 'ink', name: '墨蓝', desc: '深靛蓝 · 偏高密度', swatch: ['#F2F5FA', '#1E40AF', '#0B1220'] },
  { id: 'contrast', name: '高对比度', desc: '黑白分明 · 弱视友好', swatch: ['#FFFFFF', '#1D3FB8', '#000000'] },
];

export const densities: readonly Density[] = [
  { id: 'compact', name: '紧凑', desc: '一屏多看 20%' },
  { id: 'standard', name: '标准', desc: '默认，兼顾呼吸感' },
  { id: 'cozy', name: '宽松', desc: '长文阅读更松' },
];

export const defaultTheme: ThemeId = 'paper';
export const defaultDensity: DensityId = 'standard';

/** Exact comparison: a stored id in another letter case or with blanks is not a theme. */
export function isThemeId(value: unknown): value is ThemeId {
  return themes.some((theme) => theme.id === value);
}

export function isDensityId(value: unknown): value is DensityId {
  return densities.some((density) => density.id === value);
}

/** Any id outside the catalog is announced as 墨蓝, as it always has been. */
export function themeToast(id: string): string {
  const name = (themes.find((theme) => theme.id === id) ?? themes[3]).name;
  return `已切换到「${name}」主题`;
}

export function densityToast(id: string): string {
  const name = (densities.find((density) => density.id === id) ?? densities[1]).name;
  return `界面密度：${name}`;
}
