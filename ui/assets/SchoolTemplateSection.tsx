import { useRef, useState } from 'react';
import type { Result } from '../records/result';
import type { TemplateReading } from '../records/templateFormat';
import { rememberFormatPack } from '../records/schoolFormatPacks';
import { saveDownload } from '../submission/saveDownload';
import { createReviewPacksClient, type ReviewPacksClient } from './reviewPacks';
import {
  alignChoices,
  buildPack,
  fieldLabels,
  fieldProblem,
  nextVersion,
  packIdFor,
  proposePack,
  sha256Hex,
  type PackProposal,
  type PackRow,
  type RowField,
} from './templatePack';

/** Reads a template file; the frame hands in the intake's reader. */
export type TemplateReader = (file: File) => Promise<Result<TemplateReading>>;

export interface SchoolTemplateSectionProps {
  readTemplate: TemplateReader;
  onToast: (text: string) => void;
  packs?: ReviewPacksClient;
  now?: () => Date;
}

const TEXT_FIELDS: readonly RowField[] = ['eastAsiaFont', 'asciiFont', 'size', 'firstLine', 'line', 'before', 'after'];

/** 从学校模板生成: read a template, edit the proposed rows, save the pack into the review or export it. */
export function SchoolTemplateSection({
  readTemplate,
  onToast,
  packs = createReviewPacksClient(),
  now = () => new Date(),
}: SchoolTemplateSectionProps) {
  const input = useRef<HTMLInputElement>(null);
  const [busy, setBusy] = useState(false);
  const [problem, setProblem] = useState('');
  const [proposal, setProposal] = useState<PackProposal | null>(null);
  const [saved, setSaved] = useState<{ id: string; version: string } | null>(null);

  const pick = async (file: File | undefined) => {
    if (!file) return;
    setBusy(true);
    setProblem('');
    const read = await readTemplate(file);
    setBusy(false);
    if (!read.ok) {
      setProblem(read.message);
      return;
    }
    setProposal(proposePack(read.value, now()));
    setSaved(null);
  };

  const edit = (change: (p: PackProposal) => PackProposal) => setProposal((p) => (p ? change(p) : p));
  const editRow = (key: PackRow['key'], change: (row: PackRow) => PackRow) =>
    edit((p) => ({ ...p, rows: p.rows.map((row) => (row.key === key ? change(row) : row)) }));

  const save = async () => {
    if (!proposal) return;
    setBusy(true);
    const listed = await packs.list();
    const id = packIdFor(proposal.school, proposal.regulation);
    const held = listed.ok ? listed.value.find((p) => p.id === id)?.version : undefined;
    const built = buildPack(proposal, nextVersion(held ?? saved?.version), now());
    if (!built.ok) {
      setBusy(false);
      setProblem(built.message);
      return;
    }
    const pack = built.value;
    const installed = await packs.install(pack.id, pack.version, await sha256Hex(pack.bytes), pack.bytes);
    setBusy(false);
    if (!installed.ok) {
      setProblem(installed.message);
      return;
    }
    setProblem('');
    setSaved({ id: pack.id, version: pack.version });
    rememberFormatPack({ id: pack.id, name: pack.name });
    onToast(`已装入评审：${pack.name} v${pack.version}，可在新建评审的「学校格式规范」中选用`);
  };

  const exportFile = () => {
    if (!proposal) return;
    const built = buildPack(proposal, saved?.version ?? '1.0.0', now());
    if (!built.ok) {
      setProblem(built.message);
      return;
    }
    saveDownload(built.value.fileName, built.value.bytes, 'application/json');
    onToast(
      `已导出 ${built.value.fileName}：放入资产站点的 packs/${built.value.id}/${built.value.version}.json 后运行索引命令`,
    );
  };

  return (
    <section className="asset-sec school-template" aria-label="从学校模板生成">
      <div className="asset-sec-h">
        <span className="dot" />
        <b>从学校模板生成</b>
        <span>选学校发布的 Word 模板（.docx 或 .dotx），读出各类段落的格式，生成格式规范包</span>
        <button type="button" className="btn btn-sm" disabled={busy} onClick={() => input.current?.click()}>
          {busy ? '处理中…' : '选择模板…'}
        </button>
        <input
          ref={input}
          type="file"
          hidden
          aria-label="学校模板文件"
          accept=".docx,.dotx"
          onChange={(e) => {
            void pick(e.target.files?.[0]);
            e.target.value = '';
          }}
        />
      </div>
      {problem && (
        <p className="badge warn" role="alert">
          {problem}
        </p>
      )}
      {proposal && (
        <div className="card card-pad">
          <TextFields
            fields={[
              ['school', '学校名称'],
              ['regulation', '规范名称'],
              ['year', '规范年份'],
            ]}
            value={(key) => proposal[key]}
            onChange={(key, value) => edit((p) => ({ ...p, [key]: value }))}
          />
          <TextFields
            label="页面设置"
            fields={[
              ['paper', '纸张'],
              ['top', '上边距（毫米）'],
              ['bottom', '下边距（毫米）'],
              ['left', '左边距（毫米）'],
              ['right', '右边距（毫米）'],
              ['header', '页眉文字（多种以「；」分隔）'],
            ]}
            value={(key) => proposal.page[key]}
            onChange={(key, value) => edit((p) => ({ ...p, page: { ...p.page, [key]: value } }))}
          />
          {proposal.pageNote && <p className="footnote">{proposal.pageNote}</p>}
          {proposal.rows.map((row) => (
            <RoleRow key={row.key} row={row} onChange={(change) => editRow(row.key, change)} />
          ))}
          <div className="r">
            <button type="button" className="btn btn-primary btn-sm" disabled={busy} onClick={() => void save()}>
              保存并装入评审
            </button>
            <button type="button" className="btn btn-sm" onClick={exportFile}>
              导出规范包文件
            </button>
          </div>
        </div>
      )}
    </section>
  );
}

function RoleRow({ row, onChange }: { row: PackRow; onChange: (change: (row: PackRow) => PackRow) => void }) {
  const setField = (field: RowField, value: string) =>
    onChange((r) => ({ ...r, fields: { ...r.fields, [field]: value } }));
  return (
    <fieldset className="asset-cfg" aria-label={row.label}>
      <legend>
        <label>
          <input
            type="checkbox"
            checked={row.include}
            onChange={(e) => {
              const include = e.target.checked;
              onChange((r) => ({ ...r, include }));
            }}
          />{' '}
          {row.label}
        </label>{' '}
        <small>{row.covered ? row.source : '模板未涉及'}</small>
      </legend>
      {(row.covered || row.include) && (
        <div className="cfg-grid">
          {TEXT_FIELDS.map((field) => {
            const trouble = fieldProblem(field, row.fields[field], row.fields.size);
            const uneven = row.uneven[field];
            return (
              <label key={field}>
                <span className="cfg-lb">{fieldLabels[field]}</span>
                <input
                  className="sel"
                  type="text"
                  aria-invalid={trouble !== null}
                  value={row.fields[field]}
                  onChange={(e) => setField(field, e.target.value)}
                />
                {trouble && <small role="alert">{trouble}</small>}
                {uneven !== undefined && <small>模板中有 {uneven} 处与多数不同，未检查</small>}
              </label>
            );
          })}
          <label>
            <span className="cfg-lb">{fieldLabels.bold}</span>
            <select className="sel" value={row.fields.bold} onChange={(e) => setField('bold', e.target.value)}>
              <option value="">不检查</option>
              <option>加粗</option>
              <option>不加粗</option>
            </select>
          </label>
          <label>
            <span className="cfg-lb">{fieldLabels.align}</span>
            <select className="sel" value={row.fields.align} onChange={(e) => setField('align', e.target.value)}>
              <option value="">不检查</option>
              {alignChoices.map((a) => (
                <option key={a}>{a}</option>
              ))}
            </select>
          </label>
        </div>
      )}
    </fieldset>
  );
}

/** A grid of labelled text fields over one set of keys. */
function TextFields<K extends string>(props: {
  label?: string;
  fields: readonly (readonly [K, string])[];
  value: (key: K) => string;
  onChange: (key: K, value: string) => void;
}) {
  return (
    <div className="cfg-grid" role={props.label ? 'group' : undefined} aria-label={props.label}>
      {props.fields.map(([key, label]) => (
        <label key={key}>
          <span className="cfg-lb">{label}</span>
          <input
            className="sel"
            type="text"
            value={props.value(key)}
            onChange={(e) => props.onChange(key, e.target.value)}
          />
        </label>
      ))}
    </div>
  );
}
