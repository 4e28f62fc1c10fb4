/**
 * Small packages that carry formatting: a main part with the given body, and as many of the parts Word
 * writes beside it as a test names (styles, theme, numbering, font table, settings, headers and footers),
 * wired through the main part's relationships as Word wires them. Node only.
 */
import { docx, W } from './docxBuilder';

const R = 'http://schemas.openxmlformats.org/officeDocument/2006/relationships';
const A = 'http://schemas.openxmlformats.org/drawingml/2006/main';
const REL = 'http://schemas.openxmlformats.org/officeDocument/2006/relationships';

export interface FormatPackage {
  /** Body markup of the main part. */
  body: string;
  /** `w:docDefaults` content and `w:style` elements; styles.xml is written when either is given. */
  defaults?: string;
  styles?: string;
  /** Theme fonts: minor and major, each `ea` (may be ""), `hans` (the script font) and `latin`. */
  theme?: { minor: ThemeFonts; major?: ThemeFonts };
  /** Numbering ids that exist. */
  numIds?: number[];
  /** `w:font` elements of the font table. */
  fonts?: string;
  settings?: string;
  /** Header and footer parts by relationship id: the content of `w:hdr` / `w:ftr`. */
  headers?: Record<string, string>;
  footers?: Record<string, string>;
}

interface ThemeFonts {
  latin?: string;
  ea?: string;
  hans?: string;
}

const xmlHead = '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>';

function themeXml(theme: NonNullable<FormatPackage['theme']>): string {
  const fonts = (tag: string, f: ThemeFonts = {}) =>
    `<a:${tag}><a:latin typeface="${f.latin ?? 'Calibri'}"/><a:ea typeface="${f.ea ?? ''}"/><a:cs typeface=""/>` +
    `<a:font script="Jpan" typeface="ＭＳ 明朝"/>${f.hans ? `<a:font script="Hans" typeface="${f.hans}"/>` : ''}</a:${tag}>`;
  return (
    `${xmlHead}<a:theme xmlns:a="${A}" name="Office"><a:themeElements><a:fontScheme name="Office">` +
    `${fonts('majorFont', theme.major)}${fonts('minorFont', theme.minor)}</a:fontScheme></a:themeElements></a:theme>`
  );
}

/** A run with the given run properties (inner markup of `w:rPr`) and text. */
export function run(text: string, props = ''): string {
  return `<w:r>${props ? `<w:rPr>${props}</w:rPr>` : ''}<w:t xml:space="preserve">${text}</w:t></w:r>`;
}

/** A paragraph with the given paragraph properties (inner markup of `w:pPr`) and runs. */
export function paragraph(props: string, ...runs: string[]): string {
  return `<w:p>${props ? `<w:pPr>${props}</w:pPr>` : ''}${runs.join('')}</w:p>`;
}

export function formatPackage(pkg: FormatPackage): Promise<Uint8Array> {
  const extra: Record<string, string> = {};
  const rels: string[] = [];
  const relate = (id: string, type: string, target: string) =>
    rels.push(`<Relationship Id="${id}" Type="${REL}/${type}" Target="${target}"/>`);
  if (pkg.defaults !== undefined || pkg.styles !== undefined) {
    extra['word/styles.xml'] =
      `${xmlHead}<w:styles xmlns:w="${W}"><w:docDefaults>${pkg.defaults ?? ''}</w:docDefaults>${pkg.styles ?? ''}</w:styles>`;
    relate('rIdStyles', 'styles', 'styles.xml');
  }
  if (pkg.theme) {
    extra['word/theme/theme1.xml'] = themeXml(pkg.theme);
    relate('rIdTheme', 'theme', 'theme/theme1.xml');
  }
  if (pkg.numIds) {
    extra['word/numbering.xml'] =
      `${xmlHead}<w:numbering xmlns:w="${W}"><w:abstractNum w:abstractNumId="0"><w:lvl w:ilvl="0"><w:numFmt w:val="decimal"/></w:lvl></w:abstractNum>` +
      pkg.numIds.map((id) => `<w:num w:numId="${id}"><w:abstractNumId w:val="0"/></w:num>`).join('') +
      '</w:numbering>';
    relate('rIdNumbering', 'numbering', 'numbering.xml');
  }
  if (pkg.fonts !== undefined) {
    extra['word/fontTable.xml'] = `${xmlHead}<w:fonts xmlns:w="${W}">${pkg.fonts}</w:fonts>`;
    relate('rIdFonts', 'fontTable', 'fontTable.xml');
  }
  if (pkg.settings !== undefined) {
    extra['word/settings.xml'] = `${xmlHead}<w:settings xmlns:w="${W}">${pkg.settings}</w:settings>`;
    relate('rIdSettings', 'settings', 'settings.xml');
  }
  for (const [kind, parts] of [
    ['header', pkg.headers],
    ['footer', pkg.footers],
  ] as const) {
    for (const [id, content] of Object.entries(parts ?? {})) {
      const tag = kind === 'header' ? 'hdr' : 'ftr';
      extra[`word/${id}.xml`] = `${xmlHead}<w:${tag} xmlns:w="${W}" xmlns:r="${R}">${content}</w:${tag}>`;
      relate(id, kind, `${id}.xml`);
    }
  }
  extra['word/_rels/document.xml.rels'] =
    `${xmlHead}<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">${rels.join('')}</Relationships>`;
  return docx(`${xmlHead}<w:document xmlns:w="${W}" xmlns:r="${R}"><w:body>${pkg.body}</w:body></w:document>`, {
    extra,
  });
}
