import { useState, type ReactNode } from 'react';
import type { Paper } from '../records';
import type { ReviewConfig } from '../records/docTypes';
import { RevisionPaperPicker } from './RevisionPaperPicker';
import { DocDropCard } from './DocDropCard';
import { ReviewConfigForm } from './ReviewConfigForm';
import { StartBar } from './StartBar';
import { TemplateChoice } from './TemplateChoice';
import { useAnalysis, type OpenedDocument } from './useAnalysis';
import { useStartShortcut } from './useStartShortcut';
import {
  applyTemplate,
  buildReviewConfig,
  initialChoices,
  revisionConfig,
  startBlockedReason,
  summaryRows,
  type ReviewChoices,
  type Reviewer,
} from './newReviewModel';
import './newReview.css';

export type { OpenedDocument } from './useAnalysis';

export interface NewReviewPageProps {
  onStart: (cfg: ReviewConfig) => void;
  onToast: (text: string) => void;
  opened?: OpenedDocument | null;
  onOpenedTaken?: (id: number) => void;
  /** Who will review: sets the estimate. The simulation's when not known. */
  reviewer?: Reviewer;
  /** The papers a revised document may be reviewed against, on the revision template. */
  revisable?: readonly Paper[];
  onStartRevision?: (target: { paperId: string; title: string }, cfg: ReviewConfig) => void;
  /** The frame's notice of a review service that cannot be had, with its retry. */
  serviceNotice?: ReactNode;
}

export function NewReviewPage({
  onStart,
  onToast,
  opened = null,
  onOpenedTaken,
  reviewer = 'simulation',
  revisable = [],
  onStartRevision,
  serviceNotice,
}: NewReviewPageProps) {
  const [choices, setChoices] = useState<ReviewChoices>(initialChoices);
  const [revisedId, setRevisedId] = useState('');
  const [note, setNote] = useState('');
  const analysis = useAnalysis(onToast);
  const { doc, running } = analysis;

  const update = (change: (prev: ReviewChoices) => ReviewChoices) => setChoices(change);
  // On the revision template the document revises a paper of the library, the newest unless chosen.
  const revised =
    choices.template === 'revision' && onStartRevision
      ? (revisable.find((paper) => paper.id === revisedId) ?? revisable[0])
      : undefined;
  const chooseRevised = (paperId: string) => {
    const paper = revisable.find((p) => p.id === paperId);
    setRevisedId(paperId);
    if (paper) update((prev) => ({ ...prev, disc: paper.disc, target: paper.target, type: paper.type }));
  };

  // Absent while there is nothing to start, so the button and Ctrl ↵ both wait for the analysis;
  // a document without a paragraph of text has nothing to review.
  const blocked = doc && !running ? startBlockedReason(doc) : undefined;
  const start =
    doc && !running && blocked === undefined
      ? () => {
          if (revised && onStartRevision) {
            const target = { paperId: revised.id, title: revised.title };
            onStartRevision(target, revisionConfig(revised, doc, choices, note));
          } else {
            onStart(buildReviewConfig(choices, doc, note));
          }
        }
      : undefined;
  useStartShortcut(start);

  return (
    <div className="page">
      <div className="page-h">
        <div>
          <h2>新建评审</h2>
          <p>选模板 → 上传论文 → 确认三个必填项。其余设置已按模板预填。</p>
        </div>
      </div>

      {serviceNotice}

      <TemplateChoice
        chosen={choices.template}
        onChoose={(t) => {
          update((prev) => applyTemplate(prev, t));
          onToast(`已套用模板：${t.name}`);
          if (t.key === 'revision' && revisable[0]) chooseRevised(revised?.id ?? revisable[0].id);
        }}
      />

      {choices.template === 'revision' && onStartRevision && (
        <RevisionPaperPicker papers={revisable} value={revised?.id ?? ''} onChoose={chooseRevised} />
      )}

      <div className="detect">
        <div>
          <DocDropCard analysis={analysis} opened={opened} onOpenedTaken={onOpenedTaken} />
          <ReviewConfigForm choices={choices} onChange={update} note={note} onNote={setNote} />
        </div>
        <StartBar
          rows={summaryRows(choices, doc, reviewer)}
          start={start}
          running={running}
          revision={!!revised}
          blocked={blocked}
        />
      </div>
    </div>
  );
}
