import { useEffect, useMemo, useState, type SyntheticEvent } from 'react';
import { createPortal } from 'react-dom';
import { blindCopyFileNames, blindCopyReport, makeBlindCopy } from './blindCopy';
import { checkSummary, copyChoices, groupFindings, nameTicks } from './checkView';
import { loadIdentity, type Identity } from './identity';
import { IdentityFields } from './IdentityFields';
import { docxType, saveDownload } from './saveDownload';
import { checkSubmission, type SubmissionCheck } from './submissionCheck';
import './submission.css';

type CheckState =
  { status: 'running' } | { status: 'failed'; message: string } | { status: 'done'; check: SubmissionCheck };

/** The check of one package, and the blind-review copy made from it. */
export function SubmissionCheckDrawer({
  docx,
  fileName,
  onClose,
  onToast,
}: {
  docx: Uint8Array;
  fileName: string;
  onClose: () => void;
  onToast?: (text: string) => void;
}) {
  const [identity, setIdentity] = useState<Identity>(loadIdentity);
  const [state, setState] = useState<CheckState>({ status: 'running' });
  const [clearProperties, setClearProperties] = useState(true);
  const [removeComments, setRemoveComments] = useState(true);
  const [unticked, setUnticked] = useState<ReadonlySet<string>>(new Set());
  const [report, setReport] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const [editIdentity, setEditIdentity] = useState(false);
  const [notice, setNotice] = useState<string | null>(null);
  const tell = (text: string) => {
    setNotice(text);
    onToast?.(text);
  };

  useEffect(() => {
    let current = true;
    setState({ status: 'running' });
    void checkSubmission(docx, identity).then((outcome) => {
      if (!current) return;
      setState(outcome.ok ? { status: 'done', check: outcome.value } : { status: 'failed', message: outcome.message });
    });
    return () => {
      current = false;
    };
  }, [docx, identity]);

  const check = state.status === 'done' ? state.check : null;
  const ticks = useMemo(() => (check ? nameTicks(check.findings) : []), [check]);
  const groups = useMemo(() => (check ? groupFindings(check.findings) : []), [check]);
  const ticked = new Set(ticks.filter((t) => !unticked.has(t.key)).map((t) => t.key));
  const noIdentity = !identity.name.trim() && !identity.studentNumber.trim() && !identity.supervisor.trim();

  const exportCopy = async () => {
    if (!check || busy) return;
    setBusy(true);
    const outcome = await makeBlindCopy(docx, check, copyChoices(ticks, ticked, clearProperties, removeComments));
    setBusy(false);
    if (!outcome.ok) return tell(outcome.message);
    const names = blindCopyFileNames(fileName);
    const text = blindCopyReport(fileName, outcome.value, new Date());
    saveDownload(names.docx, outcome.value.bytes, docxType);
    saveDownload(names.report, text, 'text/plain;charset=utf-8');
    setReport(text);
    tell(`已导出：${names.docx} 和报告（下载文件夹）`);
  };

  // The drawer may be opened from inside a drop zone: its clicks, keys and drops stay its own.
  const contain = (e: SyntheticEvent) => e.stopPropagation();

  return createPortal(
    <div onClick={contain} onKeyDown={contain} onDragOver={contain} onDrop={contain} role="presentation">
      <div className="drawer-mask show" onClick={onClose} />
      <div className="drawer wide show sub-drawer" role="dialog" aria-label="提交前检查">
        <div className="drawer-h">
          <b>提交前检查</b>
          <span className="sub-file">{fileName}</span>
          <button type="button" className="iconbtn" aria-label="关闭" onClick={onClose}>
            ✕
          </button>
        </div>
        <div className="drawer-b">
          <p className="sub-note">
            在本机读取整个文件（属性、批注、修订、页眉页脚、脚注、文本框、图片说明……），不上传任何内容。
          </p>
          <div className="sub-id-line">
            {noIdentity
              ? '还没有填写你的姓名等信息，只能按学号、电话、邮箱的格式查找。'
              : '按你在设置中填写的姓名、学号、导师、学校查找。'}
            <button type="button" className="btn btn-sm" onClick={() => setEditIdentity(!editIdentity)}>
              {editIdentity ? '收起' : '填写 / 修改'}
            </button>
          </div>
          {editIdentity && <IdentityFields onChange={setIdentity} />}

          {state.status === 'running' && <div className="sub-status">正在检查…</div>}
          {state.status === 'failed' && (
            <div className="sub-status fail" role="alert">
              {state.message}
            </div>
          )}
          {check && (
            <>
              <div className={check.findings.length ? 'sub-status warn' : 'sub-status ok'} data-testid="check-summary">
                {checkSummary(check)}
              </div>
              {groups.map((group) => (
                <section key={group.kind} className="sub-group">
                  <h5>
                    {group.title} <span className="n">{group.findings.length}</span>
                  </h5>
                  {group.findings.map((f) => (
                    <div key={f.id} className="sub-finding">
                      <div className="sub-where">{f.where}</div>
                      <div className="sub-excerpt">{f.excerpt}</div>
                      <div className="sub-advice">{f.advice}</div>
                    </div>
                  ))}
                </section>
              ))}
              <section className="sub-group sub-choices">
                <h5>导出盲审版</h5>
                <label>
                  <input
                    type="checkbox"
                    checked={clearProperties}
                    onChange={(e) => setClearProperties(e.target.checked)}
                  />
                  清空文档属性（作者、单位、标题等）、自定义属性和缩略图
                </label>
                <label>
                  <input
                    type="checkbox"
                    checked={removeComments}
                    onChange={(e) => setRemoveComments(e.target.checked)}
                  />
                  删除全部批注及批注作者
                </label>
                {ticks.map((tick) => (
                  <label key={tick.key}>
                    <input
                      type="checkbox"
                      checked={ticked.has(tick.key)}
                      onChange={(e) => {
                        const next = new Set(unticked);
                        if (e.target.checked) next.delete(tick.key);
                        else next.add(tick.key);
                        setUnticked(next);
                      }}
                    />
                    把{tick.label}替换为「＊＊＊」
                  </label>
                ))}
                <p className="sub-note">
                  修订保持原样（接受与否由你决定），隐藏文字和其他各项只报告、不改动。你的原文件不会被修改。
                </p>
              </section>
            </>
          )}
          {notice && <div className="sub-status">{notice}</div>}
          {report && (
            <section className="sub-group">
              <h5>导出报告（已随文件保存）</h5>
              <pre className="sub-report" data-testid="blind-report">
                {report}
              </pre>
            </section>
          )}
        </div>
        <div className="drawer-f">
          <button type="button" className="btn btn-primary" disabled={!check || busy} onClick={() => void exportCopy()}>
            {busy ? '正在导出…' : '导出盲审版'}
          </button>
          <button type="button" className="btn" onClick={onClose}>
            关闭
          </button>
        </div>
      </div>
    </div>,
    document.body,
  );
}
