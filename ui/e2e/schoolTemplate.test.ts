/**
 * Real schools' Word templates (fixtures/school-templates, see its PROVENANCE.md) through the whole path:
 * the asset center's reader proposes a format pack from each, the pack is installed into the real review
 * service as the app installs it, and the template itself, analysed as the app analyses a thesis and
 * reviewed against its own pack, must draw no format finding. Then copies of each template with one
 * departure planted (fonts, size, bold, spacing, indent, margins, paper, a heading or caption style, a
 * reference entry, a run set by hand) must each draw the finding of its kind; the figures are printed.
 */
import JSZip from 'jszip';
import { execFileSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, readFileSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { reviewServiceBinary, startReviewService, type ReviewServiceProcess } from './reviewServiceProcess';
import { analyzeDocx } from '../intake/analyzeDocx';
import { readTemplateFormat } from '../intake/templateFormat';
import { serviceParagraphRoles } from '../shell/templateRoles';
import { buildReviewConfig, initialChoices } from '../intake/newReviewModel';
import { buildPack, nextVersion, proposePack, sha256Hex } from '../assets/templatePack';
import { createReviewPacksClient } from '../assets/reviewPacks';
import { buildSubmission } from '../review/submission';
import { pollReview, reviewServiceUrl, submitReview, systemClock, type ReviewHttp } from '../review/client';
import type { DocAnalysis, FormatProps } from '../records/docTypes';
import type { TemplateProperty, TemplateReading, TemplateRoleKey } from '../records/templateFormat';

const repository = join(dirname(fileURLToPath(import.meta.url)), '..', '..');
const fixtures = join(repository, 'fixtures', 'school-templates');
// Three chapters of a real thesis, one paragraph a line (see the PROVENANCE.md beside them).
const chapters = join(repository, 'services', 'review', 'tests', 'corpus', 'chapters');
const chapterFiles = ['intro.txt', 'tech.txt', 'req.txt'];
const templates = ['seu-thesis.docx', 'ntu-eee-msc.docx'];

let service: ReviewServiceProcess;

beforeAll(async () => {
  const userPacks = mkdtempSync(join(tmpdir(), 'duskfern-template-packs-'));
  service = await startReviewService(0, undefined, ['--user-packs', userPacks]);
});
afterAll(async () => {
  await service?.stop();
});

// The service and its credential, as the host hands them to the page.
const connection = () => Promise.resolve({ ok: true as const, value: { url: service.url, token: service.token } });

const http = (): ReviewHttp => ({
  fetch: (input, init) => fetch(String(input).replace(reviewServiceUrl, service.url), init),
  clock: systemClock,
  random: () => Math.random(),
  connect: connection,
});

async function analyse(name: string, bytes: Uint8Array): Promise<DocAnalysis> {
  const result = await analyzeDocx({ name, size: bytes.byteLength, read: async () => bytes });
  if (!result.ok) throw new Error(result.message);
  return result.value;
}

/** The pack proposed from the template, installed into the service as the asset center installs it. */
async function installPackFrom(name: string, bytes: Uint8Array): Promise<{ id: string; reading: TemplateReading }> {
  const read = await readTemplateFormat(
    { name, size: bytes.byteLength, read: async () => bytes },
    serviceParagraphRoles(http()),
  );
  if (!read.ok) throw new Error(read.message);
  const proposal = proposePack(read.value, new Date());
  proposal.school ||= name;
  proposal.regulation ||= `${name} 格式`;
  const packs = createReviewPacksClient((input, init) => fetch(input, init), connection);
  const listed = await packs.list();
  if (!listed.ok) throw new Error(listed.message);
  const built = buildPack(proposal, nextVersion(undefined), new Date());
  if (!built.ok) throw new Error(built.message);
  const installed = await packs.install(
    built.value.id,
    built.value.version,
    await sha256Hex(built.value.bytes),
    built.value.bytes,
  );
  if (!installed.ok) throw new Error(installed.message);
  expect(installed.value.find((p) => p.id === built.value.id)).toMatchObject({ kind: 'format', installed: true });
  return { id: built.value.id, reading: read.value };
}

interface RawIssue {
  title: string;
  location: { quote: string };
  evidence: { rule: string };
}

/** The format findings of a review of the document against the pack. */
async function formatFindings(doc: DocAnalysis, packId: string): Promise<RawIssue[]> {
  const cfg = { ...buildReviewConfig(initialChoices, doc), formatPack: packId };
  const submitted = await submitReview(buildSubmission(cfg), http());
  if (!submitted.ok) throw new Error(submitted.message);
  const final = await pollReview(submitted.value.id, () => undefined, http());
  if (!final.ok) throw new Error(final.message);
  const result = final.value.result as { issues: RawIssue[]; meta: { assets: { id: string }[] } };
  expect(result.meta.assets.map((a) => a.id)).toContain(packId);
  return result.issues.filter((issue) => issue.evidence.rule.startsWith('format-'));
}

const described = (issues: RawIssue[]) =>
  issues.map((i) => `${i.evidence.rule}: ${i.title} @ ${i.location.quote.slice(0, 30)}`).join('\n');

/** The package's parts, to plant a departure in a copy. */
interface Copy {
  zip: JSZip;
  document: string;
  styles: string;
}

async function copyOf(bytes: Uint8Array): Promise<Copy> {
  const zip = await JSZip.loadAsync(bytes);
  return {
    zip,
    document: await zip.file('word/document.xml')!.async('string'),
    styles: await zip.file('word/styles.xml')!.async('string'),
  };
}

async function packed(copy: Copy): Promise<Uint8Array> {
  copy.zip.file('word/document.xml', copy.document);
  copy.zip.file('word/styles.xml', copy.styles);
  return copy.zip.generateAsync({ type: 'uint8array', compression: 'DEFLATE' });
}

const PARAGRAPH = /<w:p[ >][\s\S]*?<\/w:p>/g;
const textOf = (xml: string) =>
  [...xml.matchAll(/<w:t(?: [^>]*)?>([^<]*)<\/w:t>/g)]
    .map((m) => m[1])
    .join('')
    .replace(/[\s\u3000]+/g, ' ')
    .trim();

/** Rewrites the first paragraph whose text is `text`; throws when there is none. */
function editParagraph(copy: Copy, text: string, edit: (xml: string) => string): void {
  let done = false;
  copy.document = copy.document.replace(PARAGRAPH, (xml) => {
    if (done || textOf(xml) !== text) return xml;
    done = true;
    return edit(xml);
  });
  if (!done) throw new Error(`no paragraph reads ${text}`);
}

/** Adds run properties to every run of a paragraph, after its own so that they win. */
const withRunProps = (rPr: string) => (xml: string) =>
  xml.replace(/<w:r>|<w:r ([^>]*)>([\s\S]*?)(?=<\/w:r>)/g, (run) => {
    if (run === '<w:r>') return `<w:r><w:rPr>${rPr}</w:rPr>`;
    if (run.includes('</w:rPr>')) return run.replace('</w:rPr>', `${rPr}</w:rPr>`);
    return run.replace(/^<w:r( [^>]*)?>/, (open) => `${open}<w:rPr>${rPr}</w:rPr>`);
  });

/** Adds paragraph properties after the paragraph's own (before its mark's run properties). */
const withParagraphProps = (pPr: string) => (xml: string) => {
  if (!xml.includes('<w:pPr>')) return xml.replace(/^<w:p( [^>]*)?>/, (open) => `${open}<w:pPr>${pPr}</w:pPr>`);
  const end = xml.indexOf('</w:pPr>');
  const mark = xml.lastIndexOf('<w:rPr>', end);
  const at = mark > xml.indexOf('<w:pPr>') ? mark : end;
  return xml.slice(0, at) + pPr + xml.slice(at);
};

/** Adds run properties to the named paragraph styles. */
function restyle(copy: Copy, names: readonly string[], rPr: string): void {
  for (const name of names) {
    const pattern = new RegExp(
      `(<w:style [^>]*>(?:(?!</w:style>)[\\s\\S])*?<w:name w:val="${name}"/>[\\s\\S]*?)(</w:style>)`,
    );
    const before = copy.styles;
    copy.styles = copy.styles.replace(pattern, (_, body: string, end: string) =>
      body.includes('</w:rPr>')
        ? body.replace(/<\/w:rPr>(?![\s\S]*<\/w:rPr>)/, `${rPr}</w:rPr>`) + end
        : `${body}<w:rPr>${rPr}</w:rPr>${end}`,
    );
    if (copy.styles === before) throw new Error(`no style named ${name}`);
  }
}

interface Target {
  /** A body paragraph of the template set exactly as its body row says. */
  body: string;
  bodyProps: FormatProps;
  /** A reference entry, when the template shows one. */
  reference: string | null;
  reading: TemplateReading;
}

async function targetOf(doc: DocAnalysis, reading: TemplateReading): Promise<Target> {
  const roles = (await serviceParagraphRoles(http())(doc))!;
  const byI = new Map(doc.format!.paragraphs.map((p) => [p.i, p]));
  const row = reading.roles.body!.props;
  const texts = doc.paragraphs.map((p) => p.text);
  const unique = (text: string) => texts.indexOf(text) === texts.lastIndexOf(text);
  const candidates = doc.paragraphs.filter((p) => {
    const format = byI.get(p.i);
    if (roles.get(p.i) !== 'body' || !format || format.runs.length > 0 || !unique(p.text)) return false;
    return /[。.]/.test(p.text) && JSON.stringify(doc.format!.props[format.p]) === JSON.stringify(row);
  });
  const body = candidates.sort((a, b) => b.text.length - a.text.length)[0];
  if (!body) throw new Error('no body paragraph set as its row says');
  const reference = doc.paragraphs.find((p) => roles.get(p.i) === 'reference' && unique(p.text));
  return { body: body.text, bodyProps: row, reference: reference?.text ?? null, reading };
}

interface Plant {
  kind: string;
  rule: string;
  /** The row property the departure is in; a property the template itself sets two ways is not checked. */
  property?: [TemplateRoleKey, TemplateProperty];
  plant(copy: Copy, t: Target): void;
}

const plants: Plant[] = [
  {
    kind: 'East Asian font',
    rule: 'format-body',
    property: ['body', 'eastAsiaFont'],
    // A font slot counts only for text of its script: English body text gets a few Chinese words first.
    plant: (c, t) =>
      editParagraph(c, t.body, (xml) =>
        withRunProps(`<w:rFonts w:eastAsia="${t.bodyProps.eastAsiaFont === '楷体' ? '黑体' : '楷体'}"/>`)(
          /[\u4e00-\u9fff]/.test(t.body) ? xml : xml.replace(/<\/w:p>$/, '<w:r><w:t>中文示例</w:t></w:r></w:p>'),
        ),
      ),
  },
  {
    kind: 'Latin font',
    rule: 'format-body',
    property: ['body', 'asciiFont'],
    plant: (c, t) =>
      editParagraph(c, t.body, (xml) =>
        withRunProps('<w:rFonts w:ascii="Courier New" w:hAnsi="Courier New"/>')(
          xml.replace(/<\/w:p>$/, '<w:r><w:t xml:space="preserve"> Version 2024 Word</w:t></w:r></w:p>'),
        ),
      ),
  },
  {
    kind: 'size',
    rule: 'format-body',
    property: ['body', 'sizePt'],
    plant: (c, t) => editParagraph(c, t.body, withRunProps(`<w:sz w:val="${t.bodyProps.sizePt === 14 ? 21 : 28}"/>`)),
  },
  {
    kind: 'bold',
    rule: 'format-body',
    property: ['body', 'bold'],
    plant: (c, t) => editParagraph(c, t.body, withRunProps(t.bodyProps.bold ? '<w:b w:val="0"/>' : '<w:b/>')),
  },
  {
    kind: 'line spacing',
    rule: 'format-body',
    property: ['body', 'line'],
    plant: (c, t) =>
      editParagraph(
        c,
        t.body,
        withParagraphProps(
          `<w:spacing w:line="${t.bodyProps.line.rule === 'auto' && t.bodyProps.line.value === 2 ? 240 : 480}" w:lineRule="auto"/>`,
        ),
      ),
  },
  {
    kind: 'indent',
    rule: 'format-body',
    property: ['body', 'firstLine'],
    plant: (c, t) => {
      const indented = (t.bodyProps.firstLineChars ?? 0) > 0 || (t.bodyProps.firstLinePt ?? 0) > 0;
      editParagraph(
        c,
        t.body,
        withParagraphProps(
          indented ? '<w:ind w:firstLineChars="0" w:firstLine="0"/>' : '<w:ind w:firstLineChars="300"/>',
        ),
      );
    },
  },
  {
    kind: 'spacing',
    rule: 'format-body',
    property: ['body', 'before'],
    plant: (c, t) => editParagraph(c, t.body, withParagraphProps('<w:spacing w:before="740" w:beforeLines="0"/>')),
  },
  {
    kind: 'margins',
    rule: 'format-page',
    plant: (c) => {
      c.document = c.document.replace(
        /(<w:pgMar [^>]*w:left=")(\d+)/g,
        (_, head: string, left: string) => head + (Number(left) + 567),
      );
    },
  },
  {
    kind: 'paper size',
    rule: 'format-page',
    plant: (c) => {
      c.document = c.document.replace(/<w:pgSz [^>]*\/>/g, '<w:pgSz w:w="10318" w:h="14570"/>');
    },
  },
  {
    kind: 'heading style',
    rule: 'format-heading',
    property: ['chapter', 'sizePt'],
    plant: (c, t) =>
      restyle(
        c,
        t.reading.roles.chapter!.styles,
        `<w:sz w:val="${t.reading.roles.chapter!.props.sizePt === 22 ? 36 : 44}"/>`,
      ),
  },
  {
    kind: 'caption style',
    rule: 'format-caption',
    property: ['caption', 'sizePt'],
    plant: (c, t) =>
      restyle(
        c,
        t.reading.roles.caption!.styles,
        `<w:sz w:val="${t.reading.roles.caption!.props.sizePt === 18 ? 28 : 36}"/>`,
      ),
  },
  {
    kind: 'reference entry',
    rule: 'format-reference',
    property: ['reference', 'sizePt'],
    plant: (c, t) => editParagraph(c, t.reference!, withRunProps('<w:sz w:val="36"/>')),
  },
  {
    kind: 'a run set by hand in a right paragraph',
    rule: 'format-run',
    property: ['body', 'sizePt'],
    plant: (c, t) =>
      editParagraph(c, t.body, (xml) =>
        xml.replace(
          /<\/w:p>$/,
          `<w:r><w:rPr><w:rFonts w:eastAsia="${t.bodyProps.eastAsiaFont === '黑体' ? '楷体' : '黑体'}"/><w:sz w:val="36"/></w:rPr><w:t>另设字体的几个字</w:t></w:r></w:p>`,
        ),
      ),
  },
];

describe('a pack exported for a school to publish', () => {
  it('is signed into the manifest by the index command as it was exported', async () => {
    const file = templates[0];
    const bytes = new Uint8Array(readFileSync(join(fixtures, file)));
    const read = await readTemplateFormat({ name: file, size: bytes.byteLength, read: async () => bytes });
    if (!read.ok) throw new Error(read.message);
    const built = buildPack(
      { ...proposePack(read.value, new Date()), school: '东南大学', regulation: '东南大学研究生学位论文格式' },
      '1.0.0',
      new Date(),
    );
    if (!built.ok) throw new Error(built.message);
    const site = mkdtempSync(join(tmpdir(), 'duskfern-site-'));
    writeFileSync(
      join(site, 'client.json'),
      JSON.stringify({ latest: '0.1.0', minSupported: '0.1.0', notes: '', url: '' }),
    );
    mkdirSync(join(site, 'packs', built.value.id), { recursive: true });
    writeFileSync(join(site, 'packs', built.value.id, `${built.value.version}.json`), built.value.bytes);
    execFileSync(reviewServiceBinary(), ['--index', site]);
    const manifest = JSON.parse(readFileSync(join(site, 'manifest-stable.json'), 'utf8')) as {
      items: { id: string; kind: string; version: string; sha256: string; size: number }[];
    };
    expect(manifest.items).toEqual([
      expect.objectContaining({
        id: built.value.id,
        kind: 'format',
        version: '1.0.0',
        size: built.value.bytes.byteLength,
        sha256: await sha256Hex(built.value.bytes),
      }),
    ]);
  });
});

describe('real school templates reviewed against the format pack proposed from them', () => {
  const tally: string[] = [];
  let planted = 0;
  let found = 0;
  afterAll(() => {
    console.log(
      `planted departures found: ${found} of ${planted} (${((100 * found) / Math.max(1, planted)).toFixed(1)} %)\n${tally.join('\n')}`,
    );
  });

  it.each(templates)('%s: the template itself draws no format finding', async (file) => {
    const bytes = new Uint8Array(readFileSync(join(fixtures, file)));
    const { id } = await installPackFrom(file, bytes);
    const issues = await formatFindings(await analyse(file, bytes), id);
    expect(issues, described(issues)).toEqual([]);
  });

  it.each(templates)('%s: each planted departure draws the finding of its kind', async (file) => {
    const bytes = new Uint8Array(readFileSync(join(fixtures, file)));
    const { id, reading } = await installPackFrom(file, bytes);
    const target = await targetOf(await analyse(file, bytes), reading);
    const missed: string[] = [];
    for (const plant of plants) {
      if (plant.kind === 'reference entry' && !target.reference) continue;
      if (plant.property) {
        const [role, property] = plant.property;
        const row = reading.roles[role];
        if (!row || row.examples === 0 || row.uneven[property] !== undefined) {
          const why = !row || row.examples === 0 ? 'shows no paragraph of the role' : 'sets it two ways';
          tally.push(`${file}\t${plant.kind}\tnot planted: the template ${why}`);
          continue;
        }
      }
      const copy = await copyOf(bytes);
      plant.plant(copy, target);
      const issues = await formatFindings(await analyse(file, await packed(copy)), id);
      const hit = issues.some((issue) => issue.evidence.rule === plant.rule);
      planted += 1;
      if (hit) found += 1;
      else missed.push(`${plant.kind} (${plant.rule}): ${described(issues) || 'no format finding'}`);
      tally.push(`${file}\t${plant.kind}\t${hit ? 'found' : 'missed'}\t${issues.length} format findings`);
    }
    expect(missed, missed.join('\n')).toEqual([]);
  });
});

/** What a line of the thesis chapters is, by the numbering the thesis prints; null for a table row. */
function lineRole(line: string, inReferences: boolean): TemplateRoleKey | null {
  if (/^参考文献$/.test(line)) return 'referencesHeading';
  if (inReferences) return 'reference';
  if (/^第\d+章\s/.test(line)) return 'chapter';
  if (/^\d+\.\d+\.\d+\.\d+\s/.test(line)) return 'heading4';
  if (/^\d+\.\d+\.\d+\s/.test(line)) return 'subsection';
  if (/^\d+\.\d+\s/.test(line)) return 'section';
  if (/^[图表]\d+-\d+\s?/.test(line)) return 'caption';
  // Table rows are cells parted by two spaces; a thesis sets them in a table, which these lines are not.
  if (/ {2}/.test(line)) return null;
  return 'body';
}

const escapeXml = (text: string) => text.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;');

/**
 * A paragraph of each role as the template writes it: the paragraph properties (its style, and any spacing
 * the template sets by hand) and the run properties of a paragraph of that role the template shows set as
 * its row says, or, where the template shows no such paragraph, the role's style.
 */
async function modelsOf(
  doc: DocAnalysis,
  reading: TemplateReading,
  copy: Copy,
): Promise<Partial<Record<TemplateRoleKey, (text: string) => string>>> {
  const roles = (await serviceParagraphRoles(http())(doc))!;
  const byI = new Map(doc.format!.paragraphs.map((p) => [p.i, p]));
  const texts = doc.paragraphs.map((p) => p.text);
  const unique = (text: string) => texts.indexOf(text) === texts.lastIndexOf(text);
  const xmlOf = new Map<string, string>();
  for (const xml of copy.document.match(PARAGRAPH) ?? []) if (!xmlOf.has(textOf(xml))) xmlOf.set(textOf(xml), xml);
  const models: Partial<Record<TemplateRoleKey, (text: string) => string>> = {};
  for (const key of Object.keys(reading.roles) as TemplateRoleKey[]) {
    const row = reading.roles[key]!;
    const example = doc.paragraphs.find((p) => {
      const format = byI.get(p.i);
      return (
        roles.get(p.i) === key &&
        format !== undefined &&
        format.runs.length === 0 &&
        unique(p.text) &&
        xmlOf.has(p.text) &&
        JSON.stringify(doc.format!.props[format.p]) === JSON.stringify(row.props)
      );
    });
    if (example) {
      const xml = xmlOf.get(example.text)!;
      const pPr = (/<w:pPr>[\s\S]*?<\/w:pPr>/.exec(xml)?.[0] ?? '').replace(/<w:sectPr[\s\S]*?<\/w:sectPr>/, '');
      const rPr = /<w:r(?: [^>]*)?>\s*(<w:rPr>[\s\S]*?<\/w:rPr>)\s*<w:t[ >]/.exec(xml)?.[1] ?? '';
      models[key] = (text) => `<w:p>${pPr}<w:r>${rPr}<w:t xml:space="preserve">${escapeXml(text)}</w:t></w:r></w:p>`;
      continue;
    }
    const id = new RegExp(`<w:style [^>]*w:styleId="([^"]+)"[^>]*><w:name w:val="${row.styles[0]}"/>`).exec(
      copy.styles,
    )?.[1];
    if (id) {
      models[key] = (text) =>
        `<w:p><w:pPr><w:pStyle w:val="${id}"/></w:pPr><w:r><w:t xml:space="preserve">${escapeXml(text)}</w:t></w:r></w:p>`;
    }
  }
  return models;
}

/**
 * The template with the thesis chapters written into it: headings, body text and captions before the
 * template's reference list (or at the end of its body), the chapters' reference entries after the
 * template's own, each paragraph in the template's own way for its role. Returns the counts written.
 */
async function thesisIn(
  bytes: Uint8Array,
  doc: DocAnalysis,
  reading: TemplateReading,
): Promise<{ bytes: Uint8Array; written: Record<string, number>; skipped: Record<string, number> }> {
  const copy = await copyOf(bytes);
  const models = await modelsOf(doc, reading, copy);
  const main: string[] = [];
  const references: string[] = [];
  const written: Record<string, number> = {};
  const skipped: Record<string, number> = {};
  for (const file of chapterFiles) {
    let inReferences = false;
    for (const line of readFileSync(join(chapters, file), 'utf8').split('\n')) {
      const text = line.trim();
      if (!text) continue;
      const role = lineRole(text, inReferences);
      if (role === 'referencesHeading') {
        inReferences = true;
        continue;
      }
      const model = role ? models[role] : undefined;
      if (!role || !model) {
        skipped[role ?? 'table row'] = (skipped[role ?? 'table row'] ?? 0) + 1;
        continue;
      }
      (role === 'reference' ? references : main).push(model(text));
      written[role] = (written[role] ?? 0) + 1;
    }
  }
  const all = copy.document.match(PARAGRAPH) ?? [];
  const referencesHeading = all.find((xml) => /^(?:参考文献|references|bibliography)$/i.test(textOf(xml)));
  if (referencesHeading) {
    copy.document = copy.document.replace(referencesHeading, main.join('') + referencesHeading + references.join(''));
  } else {
    const end = copy.document.lastIndexOf('<w:sectPr');
    copy.document = copy.document.slice(0, end) + main.join('') + copy.document.slice(end);
    // Without a reference list of the template's own there is no model for an entry.
    if (references.length > 0) skipped.reference = references.length;
    delete written.reference;
  }
  return { bytes: await packed(copy), written, skipped };
}

describe('a thesis written in a school template', () => {
  it.each(templates)('%s: real thesis chapters set in the template draw no format finding', async (file) => {
    const bytes = new Uint8Array(readFileSync(join(fixtures, file)));
    const { id, reading } = await installPackFrom(file, bytes);
    const thesis = await thesisIn(bytes, await analyse(file, bytes), reading);
    console.log(
      `${file}: thesis paragraphs written ${JSON.stringify(thesis.written)}, not written ${JSON.stringify(thesis.skipped)}`,
    );
    expect(thesis.written.body).toBeGreaterThan(80);
    expect(thesis.written.chapter).toBe(3);
    const doc = await analyse(file, thesis.bytes);
    // Each role written is checked as that role: the review decides at least as many paragraphs of it.
    const decided = new Map<string, number>();
    for (const role of (await serviceParagraphRoles(http())(doc))!.values()) {
      decided.set(role, (decided.get(role) ?? 0) + 1);
    }
    for (const [role, n] of Object.entries(thesis.written))
      expect(decided.get(role) ?? 0, role).toBeGreaterThanOrEqual(n);
    const issues = await formatFindings(doc, id);
    expect(issues, described(issues)).toEqual([]);
  });
});
