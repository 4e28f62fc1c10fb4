import { useRef, type DragEvent, type KeyboardEvent, type MouseEvent } from 'react';
import type { DocSource } from './analyzeDocx';
import type { DocAnalysis } from '../records/docTypes';
import { sourceFromFile } from './fileSources';
import { useHostDrop, useNoStrayFileDrops } from './useDocxDrop';
import { useOpenedDocument, type Analysis, type OpenedDocument } from './useAnalysis';
import { fileLine } from './newReviewModel';
import { SubmissionCheckButton } from '../submission/SubmissionCheckButton';

/**
 * Where the paper comes in: a drop zone that also opens the file chooser, the analysed file with its
 * actions, and the message of a failed analysis. A file opened with the app arrives here too.
 */
export function DocDropCard({
  analysis,
  opened,
  onOpenedTaken,
}: {
  analysis: Analysis;
  opened: OpenedDocument | null;
  onOpenedTaken: ((id: number) => void) | undefined;
}) {
  const { doc, running, error, analyse, cancel, discard } = analysis;
  const chooser = useRef<HTMLInputElement>(null);
  const zone = useRef<HTMLDivElement>(null);
  const openChooser = () => chooser.current?.click();
  const clearChooser = () => {
    if (chooser.current) chooser.current.value = '';
  };
  const analyseAndReset = (source: DocSource) => void analyse(source).finally(clearChooser);

  useHostDrop(zone, analyseAndReset);
  useOpenedDocument(opened, analyseAndReset, onOpenedTaken);
  useNoStrayFileDrops(zone);

  const onZoneClick = () => {
    if (!running) openChooser();
  };
  const onZoneKey = (e: KeyboardEvent) => {
    if ((e.key === 'Enter' || e.key === ' ') && e.target === e.currentTarget) {
      e.preventDefault();
      onZoneClick();
    }
  };
  const onDragOver = (e: DragEvent) => {
    e.preventDefault();
    e.dataTransfer.dropEffect = 'copy';
  };
  const onDrop = (e: DragEvent) => {
    e.preventDefault();
    const file = e.dataTransfer.files[0];
    if (file) analyseAndReset(sourceFromFile(file));
  };
  const besideZone = (action: () => void) => (e: MouseEvent) => {
    e.stopPropagation();
    action();
  };

  return (
    <div className="card card-pad nr-file">
      <input
        ref={chooser}
        type="file"
        accept=".docx"
        hidden
        data-testid="docx-chooser"
        onChange={(e) => {
          const file = e.target.files?.[0];
          if (file) analyseAndReset(sourceFromFile(file));
        }}
      />
      <div
        ref={zone}
        className={doc ? 'drop-big has' : 'drop-big'}
        tabIndex={0}
        role="group"
        aria-label="论文文件：拖入 .docx，或按 Enter 选择文件"
        aria-busy={running}
        data-testid="drop-zone"
        onClick={onZoneClick}
        onKeyDown={onZoneKey}
        onDragOver={onDragOver}
        onDrop={onDrop}
      >
        <ZoneContent
          doc={doc}
          running={running}
          onCancel={besideZone(cancel)}
          onReplace={besideZone(openChooser)}
          onRemove={besideZone(discard)}
        />
      </div>
      {error !== null && (
        <div className="drop-err" role="alert">
          <b>解析失败</b>
          <div>{error}</div>
          <button type="button" className="btn btn-sm" onClick={openChooser}>
            重新选择
          </button>
        </div>
      )}
      <div className="drop-foot">
        <span>ⓘ 文件仅在本机解析，不上传</span>
        <span>.docx · ≤50 MB</span>
      </div>
    </div>
  );
}

function ZoneContent(props: {
  doc: DocAnalysis | null;
  running: boolean;
  onCancel: (e: MouseEvent) => void;
  onReplace: (e: MouseEvent) => void;
  onRemove: (e: MouseEvent) => void;
}) {
  if (props.running) {
    return (
      <>
        <div className="drop-ic" aria-hidden="true">
          <span className="drop-spin">◌</span>
        </div>
        <div className="drop-t">正在解析文档…</div>
        <div className="drop-s busy">读取章节结构 / 统计字数 / 定位参考文献</div>
        <button type="button" className="btn btn-sm drop-cancel" onClick={props.onCancel}>
          取消
        </button>
      </>
    );
  }
  if (props.doc) {
    const doc = props.doc;
    return (
      <>
        <div className="file-row">
          <div className="file-ic">DOCX</div>
          <div className="file-main">
            <div className="file-t" title={doc.fileName}>
              {doc.fileName}
            </div>
            <div className="file-s">{fileLine(doc)}</div>
          </div>
          <div className="file-actions">
            <SubmissionCheckButton docx={doc.docx} fileName={doc.fileName} />
            <button type="button" className="btn btn-sm" onClick={props.onReplace}>
              更换
            </button>
            <button type="button" className="btn btn-sm" onClick={props.onRemove}>
              移除
            </button>
          </div>
        </div>
        {doc.warnings.length > 0 && (
          <div className="drop-warn">
            {doc.warnings.map((w) => (
              <div key={w}>⚠ {w}</div>
            ))}
          </div>
        )}
      </>
    );
  }
  return (
    <>
      <div className="drop-ic" aria-hidden="true">
        ↑
      </div>
      <div className="drop-t">把论文拖到这里</div>
      <div className="drop-s">或点击选择 · 支持 .docx · 最大 50 MB</div>
    </>
  );
}
