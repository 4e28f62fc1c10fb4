import { reviewTemplates, type ReviewTemplate } from '../records';

/** The row of review templates; the one in force is pressed. */
export function TemplateChoice({ chosen, onChoose }: { chosen: string; onChoose: (template: ReviewTemplate) => void }) {
  return (
    <div className="tpl-row">
      {reviewTemplates.map((t) => (
        <button
          type="button"
          key={t.key}
          className={chosen === t.key ? 'tpl on' : 'tpl'}
          aria-pressed={chosen === t.key}
          onClick={() => onChoose(t)}
        >
          <b>{t.name}</b>
          <span>{t.desc}</span>
        </button>
      ))}
    </div>
  );
}
