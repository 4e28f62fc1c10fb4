import { useState } from 'react';
import {
  checkItemOptions,
  disciplineOptions,
  knowledgeBaseOptions,
  paperTypeOptions,
  formatPackChoices,
  referenceFormatOptions,
  targetLevelOptions,
} from '../records';
import { MultiChoice, RadioGroup, RequiredLabel, SingleChoice } from './choiceFields';
import { languageOptions, toggleEntry, type ReviewChoices } from './newReviewModel';

/** A change of the choices, as a function of the current ones. */
export type ChoicesChange = (change: (prev: ReviewChoices) => ReviewChoices) => void;

const NOTE_PLACEHOLDER = '例如：已投过一次被拒，审稿意见说方法不清。导师要求本周五前改完。';

/** The required fields of a review, then the advanced settings, folded away until asked for. */
export function ReviewConfigForm(props: {
  choices: ReviewChoices;
  onChange: ChoicesChange;
  /** Told when the user picks a target level by hand. */
  onTarget?: () => void;
  note: string;
  onNote: (note: string) => void;
}) {
  return (
    <>
      <RequiredFields choices={props.choices} onChange={props.onChange} onTarget={props.onTarget} />
      <AdvancedSettings {...props} />
    </>
  );
}

function RequiredFields({
  choices,
  onChange: update,
  onTarget,
}: {
  choices: ReviewChoices;
  onChange: ChoicesChange;
  onTarget?: () => void;
}) {
  return (
    <div className="cfg-grid">
      <div className="cfg-block">
        <RequiredLabel text="学科 " />
        <select
          className="sel"
          aria-label="学科"
          value={choices.disc}
          onChange={(e) => {
            const disc = e.target.value;
            update((prev) => ({ ...prev, disc }));
          }}
        >
          {disciplineOptions.map((d) => (
            <option key={d}>{d}</option>
          ))}
        </select>
        <div className="cfg-lb">学校格式规范</div>
        <select
          className="sel"
          aria-label="学校格式规范"
          value={choices.formatPack}
          onChange={(e) => {
            const formatPack = e.target.value;
            update((prev) => ({ ...prev, formatPack }));
          }}
        >
          {formatPackChoices().map((o) => (
            <option key={o.name}>{o.name}</option>
          ))}
        </select>
        <RequiredLabel text="论文语言 " />
        <RadioGroup
          label="论文语言"
          options={languageOptions}
          value={choices.language}
          onChoose={(language) => update((prev) => ({ ...prev, language }))}
        />
        <RequiredLabel text="目标层级 " />
        <SingleChoice
          label="目标层级"
          options={targetLevelOptions}
          value={choices.target}
          onChoose={(target) => {
            onTarget?.();
            update((prev) => ({ ...prev, target }));
          }}
        />
      </div>
      <div className="cfg-block">
        <RequiredLabel text="论文类型 " />
        <SingleChoice
          label="论文类型"
          options={paperTypeOptions}
          value={choices.type}
          onChoose={(type) => update((prev) => ({ ...prev, type }))}
        />
      </div>
    </div>
  );
}

function AdvancedSettings({
  choices,
  onChange: update,
  note,
  onNote,
}: {
  choices: ReviewChoices;
  onChange: ChoicesChange;
  note: string;
  onNote: (note: string) => void;
}) {
  const [open, setOpen] = useState(false);
  return (
    <div className="card card-pad nr-adv">
      <button type="button" className="adv-toggle" aria-expanded={open} onClick={() => setOpen((was) => !was)}>
        <span aria-hidden="true">{open ? '▾' : '▸'}</span>
        <span> 高级设置 </span>
        <span className="adv-hint">知识库 / 检测项 / 文献格式</span>
      </button>
      {open && (
        <div className="adv-body">
          <div className="cfg-lb">知识库比对</div>
          <MultiChoice
            label="知识库比对"
            options={knowledgeBaseOptions}
            chosen={choices.kb}
            onToggle={(entry) => update((prev) => ({ ...prev, kb: toggleEntry(prev.kb, entry) }))}
          />
          <div className="cfg-lb">检测项 / Skill</div>
          <MultiChoice
            label="检测项"
            options={checkItemOptions}
            chosen={choices.skills}
            onToggle={(entry) => update((prev) => ({ ...prev, skills: toggleEntry(prev.skills, entry) }))}
          />
          <div className="cfg-lb">参考文献格式</div>
          <SingleChoice
            label="参考文献格式"
            options={referenceFormatOptions}
            value={choices.norm}
            onChoose={(norm) => update((prev) => ({ ...prev, norm }))}
          />
          <div className="cfg-lb">补充说明（选填）</div>
          <input
            className="sel"
            aria-label="补充说明"
            placeholder={NOTE_PLACEHOLDER}
            value={note}
            onChange={(e) => onNote(e.target.value)}
          />
        </div>
      )}
    </div>
  );
}
