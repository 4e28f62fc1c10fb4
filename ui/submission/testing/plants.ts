// Leaks planted one at a time into a real document that the blind-review copy has already cleaned, so that
// each package holds exactly one thing the check must find.
import JSZip from 'jszip';
import type { FindingKind } from '../submissionCheck';
import type { Identity } from '../identity';

export const plantedIdentity: Identity = {
  name: '张三丰',
  studentNumber: '2019123456',
  supervisor: '李四光',
  school: '青岚大学',
};

const W = 'http://schemas.openxmlformats.org/wordprocessingml/2006/main';
const R = 'http://schemas.openxmlformats.org/officeDocument/2006/relationships';
const REL = 'http://schemas.openxmlformats.org/officeDocument/2006/relationships';
const XML_HEAD = '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n';

export const para = (text: string, rPr = '', pPr = '') =>
  `<w:p>${pPr ? `<w:pPr>${pPr}</w:pPr>` : ''}<w:r>${rPr ? `<w:rPr>${rPr}</w:rPr>` : ''}<w:t xml:space="preserve">${text}</w:t></w:r></w:p>`;
const heading = (text: string) => para(text, '', '<w:outlineLvl w:val="0"/>');

async function edit(zip: JSZip, name: string, change: (xml: string) => string): Promise<void> {
  const xml = await zip.file(name)!.async('string');
  const changed = change(xml);
  if (changed === xml) throw new Error(`planting changed nothing in ${name}`);
  zip.file(name, changed);
}

/** Paragraphs go at the end of the body, before its own section properties. */
export const addBody = (zip: JSZip, xml: string) =>
  edit(zip, 'word/document.xml', (doc) => {
    const at = doc.lastIndexOf('<w:sectPr');
    return `${doc.slice(0, at)}${xml}${doc.slice(at)}`;
  });

let relNumber = 900;
async function addRel(zip: JSZip, relsPath: string, type: string, target: string, external = false): Promise<string> {
  const id = `rIdPlant${relNumber++}`;
  const rel = `<Relationship Id="${id}" Type="${REL}/${type}" Target="${target}"${external ? ' TargetMode="External"' : ''}/>`;
  const existing = await zip.file(relsPath)?.async('string');
  zip.file(
    relsPath,
    existing
      ? existing.replace('</Relationships>', `${rel}</Relationships>`)
      : `${XML_HEAD}<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">${rel}</Relationships>`,
  );
  return id;
}

const addOverride = (zip: JSZip, part: string, type: string) =>
  edit(zip, '[Content_Types].xml', (xml) =>
    xml.replace('</Types>', `<Override PartName="/${part}" ContentType="${type}"/></Types>`),
  );
const addDefault = (zip: JSZip, ext: string, type: string) =>
  edit(zip, '[Content_Types].xml', (xml) =>
    xml.includes(`Extension="${ext}"`)
      ? `${xml} `
      : xml.replace('<Default ', `<Default Extension="${ext}" ContentType="${type}"/><Default `),
  ).catch(() => undefined);

const coreProperty = (name: string, value: string) => (zip: JSZip) =>
  edit(zip, 'docProps/core.xml', (xml) => {
    const empty = new RegExp(`<${name}\\s*/>|<${name}>\\s*</${name}>`);
    return empty.test(xml)
      ? xml.replace(empty, `<${name}>${value}</${name}>`)
      : xml.replace('</cp:coreProperties>', `<${name}>${value}</${name}></cp:coreProperties>`);
  });
const appProperty = (name: string, value: string) => (zip: JSZip) =>
  edit(zip, 'docProps/app.xml', (xml) => {
    const empty = new RegExp(`<${name}\\s*/>|<${name}>\\s*</${name}>`);
    return empty.test(xml)
      ? xml.replace(empty, `<${name}>${value}</${name}>`)
      : xml.replace('</Properties>', `<${name}>${value}</${name}></Properties>`);
  });

async function addPart(zip: JSZip, part: string, type: string, contentType: string, xml: string): Promise<string> {
  zip.file(part, XML_HEAD + xml);
  await addOverride(zip, part, contentType);
  return addRel(zip, 'word/_rels/document.xml.rels', type, part.replace(/^word\//, ''));
}

/** A header or footer of the body's last section, in place of any default one it has. */
async function addHeaderFooter(zip: JSZip, kind: 'header' | 'footer', text: string): Promise<void> {
  const part = `word/${kind}Plant.xml`;
  const id = await addPart(
    zip,
    part,
    kind,
    `application/vnd.openxmlformats-officedocument.wordprocessingml.${kind}+xml`,
    `<w:${kind === 'header' ? 'hdr' : 'ftr'} xmlns:w="${W}" xmlns:r="${R}">${para(text)}</w:${kind === 'header' ? 'hdr' : 'ftr'}>`,
  );
  await edit(zip, 'word/document.xml', (doc) => {
    const at = doc.lastIndexOf('<w:sectPr');
    const head = doc.slice(0, at);
    let sect = doc.slice(at);
    sect = sect.replace(new RegExp(`<w:${kind}Reference w:type="default"[^>]*/>`), '');
    sect = sect.replace(/^<w:sectPr([^>]*)>/, `<w:sectPr$1><w:${kind}Reference w:type="default" r:id="${id}"/>`);
    return head + sect;
  });
}

async function addNotes(zip: JSZip, kind: 'footnote' | 'endnote', text: string): Promise<void> {
  const part = `word/${kind}s.xml`;
  const separators = `<w:${kind} w:type="separator" w:id="-1"><w:p><w:r><w:separator/></w:r></w:p></w:${kind}><w:${kind} w:type="continuationSeparator" w:id="0"><w:p><w:r><w:continuationSeparator/></w:r></w:p></w:${kind}>`;
  const note = `<w:${kind} w:id="7"><w:p><w:r><w:rPr><w:vertAlign w:val="superscript"/></w:rPr><w:${kind}Ref/></w:r><w:r><w:t xml:space="preserve"> ${text}</w:t></w:r></w:p></w:${kind}>`;
  if (zip.file(part)) await edit(zip, part, (xml) => xml.replace(`</w:${kind}s>`, `${note}</w:${kind}s>`));
  else
    await addPart(
      zip,
      part,
      `${kind}s`,
      `application/vnd.openxmlformats-officedocument.wordprocessingml.${kind}s+xml`,
      `<w:${kind}s xmlns:w="${W}" xmlns:r="${R}">${separators}${note}</w:${kind}s>`,
    );
  await addBody(
    zip,
    `<w:p><w:r><w:t>正文中的注释位置</w:t></w:r><w:r><w:rPr><w:vertAlign w:val="superscript"/></w:rPr><w:${kind}Reference w:id="7"/></w:r></w:p>`,
  );
}

// A 1×1 transparent PNG.
const tinyPng = Uint8Array.from(
  atob('iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNkYPhfDwAChwGA60e6kgAAAABJRU5ErkJggg=='),
  (c) => c.charCodeAt(0),
);

async function addPicture(zip: JSZip, descr: string): Promise<void> {
  zip.file('word/media/plant.png', tinyPng);
  await addDefault(zip, 'png', 'image/png');
  const id = await addRel(zip, 'word/_rels/document.xml.rels', 'image', 'media/plant.png');
  await addBody(
    zip,
    `<w:p><w:r><w:drawing><wp:inline xmlns:wp="http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing" distT="0" distB="0" distL="0" distR="0"><wp:extent cx="952500" cy="952500"/><wp:docPr id="901" name="图片 901" descr="${descr}"/><a:graphic xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main"><a:graphicData uri="http://schemas.openxmlformats.org/drawingml/2006/picture"><pic:pic xmlns:pic="http://schemas.openxmlformats.org/drawingml/2006/picture"><pic:nvPicPr><pic:cNvPr id="0" name="plant.png"/><pic:cNvPicPr/></pic:nvPicPr><pic:blipFill><a:blip xmlns:r="${R}" r:embed="${id}"/><a:stretch><a:fillRect/></a:stretch></pic:blipFill><pic:spPr><a:xfrm><a:off x="0" y="0"/><a:ext cx="952500" cy="952500"/></a:xfrm><a:prstGeom prst="rect"><a:avLst/></a:prstGeom></pic:spPr></pic:pic></a:graphicData></a:graphic></wp:inline></w:drawing></w:r></w:p>`,
  );
}

const complexField = (instr: string, result: string) =>
  `<w:p><w:r><w:fldChar w:fldCharType="begin"/></w:r><w:r><w:instrText xml:space="preserve"> ${instr} </w:instrText></w:r><w:r><w:fldChar w:fldCharType="separate"/></w:r><w:r><w:t>${result}</w:t></w:r><w:r><w:fldChar w:fldCharType="end"/></w:r></w:p>`;

export interface Plant {
  id: string;
  /** What is planted, as the table of results names it. */
  label: string;
  /** The kinds of finding it must give, and no others. */
  expect: FindingKind[];
  /** Whether the blind-review copy removes it, so that the check then finds nothing. */
  cleaned: boolean;
  /** Texts the copy replaces by the neutral mark. */
  replaced?: string[];
  plant: (zip: JSZip) => Promise<void>;
}

const A = '<w:ins w:id="901" w:author="张三丰" w:date="2026-05-01T10:00:00Z">';
export const plants: Plant[] = [
  {
    id: 'author',
    label: '属性：作者',
    expect: ['property'],
    cleaned: true,
    plant: coreProperty('dc:creator', '张三丰'),
  },
  {
    id: 'last-modified',
    label: '属性：最后修改者',
    expect: ['property'],
    cleaned: true,
    plant: coreProperty('cp:lastModifiedBy', 'zhangsf'),
  },
  {
    id: 'title',
    label: '属性：标题',
    expect: ['property'],
    cleaned: true,
    plant: coreProperty('dc:title', '算法推荐与青年新闻消费'),
  },
  {
    id: 'subject',
    label: '属性：主题',
    expect: ['property'],
    cleaned: true,
    plant: coreProperty('dc:subject', '青岚大学硕士学位论文'),
  },
  {
    id: 'company',
    label: '属性：单位',
    expect: ['property'],
    cleaned: true,
    plant: appProperty('Company', '青岚大学新闻学院'),
  },
  { id: 'manager', label: '属性：经理', expect: ['property'], cleaned: true, plant: appProperty('Manager', '李四光') },
  {
    id: 'custom',
    label: '自定义属性',
    expect: ['property'],
    cleaned: true,
    plant: async (zip) => {
      zip.file(
        'docProps/custom.xml',
        `${XML_HEAD}<Properties xmlns="http://schemas.openxmlformats.org/officeDocument/2006/custom-properties" xmlns:vt="http://schemas.openxmlformats.org/officeDocument/2006/docPropsVTypes"><property fmtid="{D5CDD505-2E9C-101B-9397-08002B2CF9AE}" pid="2" name="答辩人"><vt:lpwstr>张三丰</vt:lpwstr></property></Properties>`,
      );
      await addOverride(
        zip,
        'docProps/custom.xml',
        'application/vnd.openxmlformats-officedocument.custom-properties+xml',
      );
      await addRel(zip, '_rels/.rels', 'custom-properties', 'docProps/custom.xml');
    },
  },
  {
    id: 'thumbnail',
    label: '首页缩略图',
    expect: ['property'],
    cleaned: true,
    plant: async (zip) => {
      zip.file('docProps/thumbnail.png', tinyPng);
      await addDefault(zip, 'png', 'image/png');
      await edit(zip, '_rels/.rels', (xml) =>
        xml.replace(
          '</Relationships>',
          `<Relationship Id="rIdThumb" Type="http://schemas.openxmlformats.org/package/2006/relationships/metadata/thumbnail" Target="docProps/thumbnail.png"/></Relationships>`,
        ),
      );
    },
  },
  {
    id: 'comment',
    label: '批注及其作者',
    expect: ['comment', 'comment-author'],
    cleaned: true,
    plant: async (zip) => {
      await addPart(
        zip,
        'word/comments.xml',
        'comments',
        'application/vnd.openxmlformats-officedocument.wordprocessingml.comments+xml',
        `<w:comments xmlns:w="${W}"><w:comment w:id="0" w:author="李四光" w:initials="LSG" w:date="2026-05-01T10:00:00Z"><w:p><w:r><w:annotationRef/></w:r><w:r><w:t>这一段再压缩一下</w:t></w:r></w:p></w:comment></w:comments>`,
      );
      await addBody(
        zip,
        `<w:p><w:commentRangeStart w:id="0"/><w:r><w:t>导师看过的段落。</w:t></w:r><w:commentRangeEnd w:id="0"/><w:r><w:rPr><w:rStyle w:val="CommentReference"/></w:rPr><w:commentReference w:id="0"/></w:r></w:p>`,
      );
    },
  },
  {
    id: 'insertion',
    label: '修订：插入',
    expect: ['revision', 'revision-author'],
    cleaned: false,
    plant: (zip) =>
      addBody(zip, `<w:p><w:r><w:t>原有文字，</w:t></w:r>${A}<w:r><w:t>新插入的文字</w:t></w:r></w:ins></w:p>`),
  },
  {
    id: 'deletion',
    label: '修订：删除',
    expect: ['revision', 'revision-author'],
    cleaned: false,
    plant: (zip) =>
      addBody(
        zip,
        `<w:p><w:r><w:t>保留的文字</w:t></w:r><w:del w:id="902" w:author="zhangsf" w:date="2026-05-01T10:00:00Z"><w:r><w:delText>删掉的文字</w:delText></w:r></w:del></w:p>`,
      ),
  },
  {
    id: 'move',
    label: '修订：移动',
    expect: ['revision', 'revision-author'],
    cleaned: false,
    plant: (zip) =>
      addBody(
        zip,
        `<w:p><w:moveFromRangeStart w:id="903" w:author="zhangsf" w:date="2026-05-01T10:00:00Z" w:name="move1"/><w:moveFrom w:id="904" w:author="zhangsf" w:date="2026-05-01T10:00:00Z"><w:r><w:t>移走的句子。</w:t></w:r></w:moveFrom><w:moveFromRangeEnd w:id="903"/></w:p><w:p><w:moveToRangeStart w:id="905" w:author="zhangsf" w:date="2026-05-01T10:00:00Z" w:name="move1"/><w:moveTo w:id="906" w:author="zhangsf" w:date="2026-05-01T10:00:00Z"><w:r><w:t>移走的句子。</w:t></w:r></w:moveTo><w:moveToRangeEnd w:id="905"/></w:p>`,
      ),
  },
  {
    id: 'format-change',
    label: '修订：格式',
    expect: ['revision', 'revision-author'],
    cleaned: false,
    plant: (zip) =>
      addBody(
        zip,
        para(
          '改成粗体的文字',
          '<w:b/><w:rPrChange w:id="907" w:author="zhangsf" w:date="2026-05-01T10:00:00Z"><w:rPr/></w:rPrChange>',
        ),
      ),
  },
  {
    id: 'hidden',
    label: '隐藏文字',
    expect: ['hidden-text'],
    cleaned: false,
    plant: (zip) => addBody(zip, para('初稿里藏起来的一句话', '<w:vanish/>')),
  },
  {
    id: 'white',
    label: '白色文字',
    expect: ['page-colour'],
    cleaned: false,
    plant: (zip) => addBody(zip, para('看不见的白字', '<w:color w:val="FFFFFF"/>')),
  },
  {
    id: 'background',
    label: '与页面背景同色',
    expect: ['page-colour'],
    cleaned: false,
    plant: async (zip) => {
      await edit(zip, 'word/document.xml', (xml) =>
        xml.replace('<w:body>', '<w:background w:color="FFF2CC"/><w:body>'),
      );
      await addBody(zip, para('与背景同色的文字', '<w:color w:val="fff2cc"/>'));
    },
  },
  {
    id: 'header',
    label: '页眉文字',
    expect: ['header-footer'],
    cleaned: false,
    plant: (zip) => addHeaderFooter(zip, 'header', '硕士学位论文（新闻传播学）'),
  },
  {
    id: 'footer',
    label: '页脚文字',
    expect: ['header-footer'],
    cleaned: false,
    plant: (zip) => addHeaderFooter(zip, 'footer', '新闻学院 内部资料'),
  },
  {
    id: 'text-box',
    label: '文本框文字',
    expect: ['text-box'],
    cleaned: false,
    plant: (zip) =>
      addBody(
        zip,
        `<w:p><w:r><w:pict><v:shape xmlns:v="urn:schemas-microsoft-com:vml" id="tb1" style="width:200pt;height:40pt" type="#_x0000_t202"><v:textbox><w:txbxContent>${para('文本框里的说明文字')}</w:txbxContent></v:textbox></v:shape></w:pict></w:r></w:p>`,
      ),
  },
  {
    id: 'footnote',
    label: '脚注',
    expect: ['note'],
    cleaned: false,
    plant: (zip) => addNotes(zip, 'footnote', '本文是作者主持的课题成果之一。'),
  },
  {
    id: 'endnote',
    label: '尾注',
    expect: ['note'],
    cleaned: false,
    plant: (zip) => addNotes(zip, 'endnote', '感谢课题组的讨论。'),
  },
  {
    id: 'alt-text',
    label: '图片替代文字',
    expect: ['alt-text'],
    cleaned: false,
    plant: (zip) => addPicture(zip, '课题组合影'),
  },
  {
    id: 'name-body',
    label: '正文中的姓名',
    expect: ['identity'],
    cleaned: false,
    plant: (zip) => addBody(zip, para('本研究由张三丰独立完成。')),
  },
  {
    id: 'name-ack',
    label: '致谢中的姓名与导师',
    expect: ['identity'],
    cleaned: true,
    replaced: ['李四光', '青岚大学'],
    plant: (zip) => addBody(zip, heading('致谢') + para('感谢导师李四光教授的悉心指导，感谢青岚大学新闻学院的培养。')),
  },
  {
    id: 'name-ack-split',
    label: '致谢中跨段落片段的姓名',
    expect: ['identity'],
    cleaned: true,
    replaced: ['李四光'],
    plant: (zip) =>
      addBody(
        zip,
        heading('致  谢') +
          '<w:p><w:r><w:t>感谢李</w:t></w:r><w:r><w:rPr><w:b/></w:rPr><w:t>四</w:t></w:r><w:r><w:t>光老师。</w:t></w:r></w:p>',
      ),
  },
  {
    id: 'name-pubs',
    label: '发表成果中的作者名',
    expect: ['identity'],
    cleaned: true,
    replaced: ['张三丰', '李四光'],
    plant: (zip) =>
      addBody(
        zip,
        heading('攻读硕士学位期间发表的学术论文') +
          para('[1] 张三丰，李四光. 算法推荐与新闻消费[J]. 新闻与传播研究, 2025(3): 1-15.'),
      ),
  },
  {
    id: 'student-number',
    label: '学号',
    expect: ['identity', 'pattern'],
    cleaned: false,
    plant: (zip) => addBody(zip, para('学号：2019123456')),
  },
  {
    id: 'phone',
    label: '手机号',
    expect: ['pattern'],
    cleaned: false,
    plant: (zip) => addBody(zip, para('联系电话 13812345678')),
  },
  {
    id: 'email',
    label: '电子邮箱',
    expect: ['pattern'],
    cleaned: false,
    plant: (zip) => addBody(zip, para('通讯邮箱 zsf2019@mail.example.edu.cn')),
  },
  {
    id: 'email-ack',
    label: '致谢中的邮箱',
    expect: ['pattern'],
    cleaned: true,
    replaced: ['zsf2019@mail.example.edu.cn'],
    plant: (zip) => addBody(zip, heading('致谢') + para('欢迎来信 zsf2019@mail.example.edu.cn 交流。')),
  },
  {
    id: 'toc',
    label: '目录域',
    expect: ['stale-field'],
    cleaned: false,
    plant: (zip) => addBody(zip, complexField('TOC \\o "1-3" \\h \\z \\u', '第一章 绪论 1')),
  },
  {
    id: 'ref',
    label: '交叉引用域',
    expect: ['stale-field'],
    cleaned: false,
    plant: (zip) =>
      addBody(
        zip,
        `<w:p><w:r><w:t>见</w:t></w:r><w:fldSimple w:instr=" REF _Ref12345 \\h "><w:r><w:t>表 2-1</w:t></w:r></w:fldSimple></w:p>`,
      ),
  },
  {
    id: 'pageref',
    label: '页码引用域',
    expect: ['stale-field'],
    cleaned: false,
    plant: (zip) => addBody(zip, complexField('PAGEREF _Toc100 \\h', '12')),
  },
  {
    id: 'embedded',
    label: '嵌入对象',
    expect: ['embedded'],
    cleaned: false,
    plant: async (zip) => {
      zip.file(
        'word/embeddings/Microsoft_Excel_Worksheet1.xlsx',
        new Uint8Array([0x50, 0x4b, 0x05, 0x06, ...new Array(18).fill(0)]),
      );
      await addDefault(zip, 'xlsx', 'application/vnd.openxmlformats-officedocument.spreadsheetml.sheet');
    },
  },
  {
    id: 'link-rel',
    label: '指向本机文件的超链接',
    expect: ['local-link'],
    cleaned: false,
    plant: async (zip) => {
      const id = await addRel(
        zip,
        'word/_rels/document.xml.rels',
        'hyperlink',
        'file:///C:/Users/zhangsf/Documents/%E6%95%B0%E6%8D%AE.xlsx',
        true,
      );
      await addBody(zip, `<w:p><w:hyperlink r:id="${id}"><w:r><w:t>原始数据</w:t></w:r></w:hyperlink></w:p>`);
    },
  },
  {
    id: 'template',
    label: '本机模板路径',
    expect: ['local-link'],
    cleaned: false,
    plant: async (zip) => {
      const id = await addRel(
        zip,
        'word/_rels/settings.xml.rels',
        'attachedTemplate',
        'file:///C:\\Users\\zhangsf\\AppData\\Roaming\\Microsoft\\Templates\\学位论文.dotx',
        true,
      );
      await edit(zip, 'word/settings.xml', (xml) =>
        xml.replace(/(<w:settings\b[^>]*>)/, `$1<w:attachedTemplate r:id="${id}"/>`),
      );
    },
  },
  {
    id: 'includepicture',
    label: '引用本机图片的域',
    expect: ['local-link'],
    cleaned: false,
    plant: (zip) =>
      addBody(zip, complexField('INCLUDEPICTURE "C:\\\\Users\\\\zhangsf\\\\Pictures\\\\图1.png" \\* MERGEFORMAT', '')),
  },
];
