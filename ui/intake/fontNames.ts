/**
 * Font family names as a reader of the document would say them. Word writes one font under several names:
 * the Chinese name ("宋体"), the English one ("SimSun"), the name its menus show for a theme font
 * ("宋体 (中文正文)"), and the font table may give either as the other's `altName`. Every name of one family
 * folds to one spelling here, the Chinese name for Chinese fonts, so that a comparison is of families.
 */

/** English and alternative names of the common Chinese fonts, lower-cased, to the name a Chinese user knows. */
const ALIASES: ReadonlyMap<string, string> = new Map([
  ['simsun', '宋体'],
  ['宋体-简', '宋体'],
  ['nsimsun', '新宋体'],
  ['simhei', '黑体'],
  ['黑体-简', '黑体'],
  ['kaiti', '楷体'],
  ['楷体_gb2312', '楷体'],
  ['kaiti_gb2312', '楷体'],
  ['kaiti sc', '楷体'],
  ['fangsong', '仿宋'],
  ['仿宋_gb2312', '仿宋'],
  ['fangsong_gb2312', '仿宋'],
  ['microsoft yahei', '微软雅黑'],
  ['microsoft yahei ui', '微软雅黑'],
  ['dengxian', '等线'],
  ['dengxian light', '等线 Light'],
  ['lisu', '隶书'],
  ['youyuan', '幼圆'],
  ['stsong', '华文宋体'],
  ['stheiti', '华文黑体'],
  ['stkaiti', '华文楷体'],
  ['stfangsong', '华文仿宋'],
  ['stzhongsong', '华文中宋'],
  ['songti sc', '宋体'],
  ['heiti sc', '黑体'],
  ['fzshusong-z01', '方正书宋'],
  ['fzxiaobiaosong-b05', '方正小标宋'],
  ['times', 'Times New Roman'],
  ['timesnewroman', 'Times New Roman'],
  ['times new roman', 'Times New Roman'],
  ['arial', 'Arial'],
  ['calibri', 'Calibri'],
  ['cambria', 'Cambria'],
]);

/** What the menus append to a theme font's name: "宋体 (中文正文)", "Calibri (西文标题)", "Calibri (Body)". */
const THEME_LABEL =
  /\s*[(（](?:中文正文|中文标题|西文正文|西文标题|正文|标题|body|headings|body cs|headings cs)[)）]\s*$/i;

/** A family's names as the font table lists them: its name and its alternative names. */
export type FontTable = ReadonlyMap<string, readonly string[]>;

function alias(name: string): string | null {
  const known = ALIASES.get(name.toLowerCase());
  if (known) return known;
  // A Chinese name already is the known spelling.
  for (const value of ALIASES.values()) if (value === name) return name;
  return null;
}

/**
 * The family's one spelling: the theme label dropped, then the alias table, then the font table's other
 * names for it, else the name as written. Null for no name at all.
 */
export function normaliseFontName(written: string | null | undefined, fonts: FontTable = new Map()): string | null {
  if (written === null || written === undefined) return null;
  const name = written.replace(THEME_LABEL, '').trim();
  if (name === '') return null;
  const known = alias(name);
  if (known) return known;
  for (const other of fonts.get(name) ?? []) {
    const viaTable = alias(other.trim());
    if (viaTable) return viaTable;
  }
  return name;
}
