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
import { ThesisProposalNotice } from './ThesisProposalNotice';
import { freshProposalState, thesisProposal, type ProposalState } from './thesisProposal';
import { loadReviewDefaults, type ReviewDefaults } from '../records/reviewDefaults';
import {
  applyTemplate,
  buildReviewConfig,
  choicesFromDefaults,
  findTemplate,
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
  /** The choices the page opens with; the stored ones unless given. */
  defaults?: ReviewDefaults;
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
  defaults: givenDefaults,
}: NewReviewPageProps) {
  const [defaults] = useState(() => givenDefaults ?? loadReviewDefaults());
  const [choices, setChoices] = useState<ReviewChoices>(() => choicesFromDefaults(defaults));
  const [proposalState, setProposalState] = useState<ProposalState>(freshProposalState);
  const [revisedId, setRevisedId] = useState('');
  const [note, setNote] = useState('');
  const analysis = useAnalysis(onToast);
  const { doc, running } = analysis;

  const update = (change: (prev: ReviewChoices) => ReviewChoices) => setChoices(change);
  // A template or target level picked here is the user's own choice: no offer may undo it.
  const chose = () => setProposalState((prev) => ({ ...prev, userChose: true }));
  const proposal = running ? null : thesisProposal(doc, choices.target, defaults.target, proposalState);
  // On the revision template the document revises a paper of the library, the newest unless chosen.
  const revised =
    choices.template === 'revision' && onStartRevision
      ? (revisable.find((paper) => paper.id === revisedId) ?? revisable[0])
      : undefined;
  const chooseRevised = (paperId: string) => {
    const paper = revisable.find((p) => p.id === paperId);
    setRevisedId(paperId);
    chose();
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
          chose();
          update((prev) => applyTemplate(prev, t, defaults.disc));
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
          {proposal && (
            <ThesisProposalNotice
              proposal={proposal}
              current={choices.target}
              onAccept={() => {
                const thesis = findTemplate('thesis');
                setProposalState((prev) => ({ ...prev, answered: true }));
                if (!thesis) return;
                // Only the level changes: the discipline and paper type stay as the user has them.
                update((prev) => ({ ...prev, template: thesis.key, target: proposal.target }));
                onToast(`已套用模板：${thesis.name}（${proposal.target}）`);
              }}
              onDecline={() => setProposalState((prev) => ({ ...prev, answered: true }))}
            />
          )}
          <ReviewConfigForm choices={choices} onChange={update} onTarget={chose} note={note} onNote={setNote} />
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
