import { useRef, type KeyboardEvent } from 'react';

/** A field label marked as required. */
export function RequiredLabel({ text }: { text: string }) {
  return (
    <div className="cfg-lb">
      {text}
      <span className="tag">必填</span>
    </div>
  );
}

function Chip(props: { text: string; on: boolean; onClick: () => void }) {
  return (
    <button type="button" className={props.on ? 'opt on' : 'opt'} aria-pressed={props.on} onClick={props.onClick}>
      <span className="box" aria-hidden="true">
        ✓
      </span>
      {props.text}
    </button>
  );
}

export function SingleChoice(props: {
  label: string;
  options: readonly string[];
  value: string;
  onChoose: (value: string) => void;
}) {
  return <RadioGroup {...props} options={props.options.map((o) => ({ label: o, value: o }))} />;
}

/**
 * One choice among chips, as a radio group: the chosen chip is the group's one tab stop, and the arrow
 * keys move the choice (and the focus) to the next or previous chip, wrapping at the ends.
 */
export function RadioGroup<T extends string>(props: {
  label: string;
  options: readonly { label: string; value: T }[];
  value: T;
  onChoose: (value: T) => void;
}) {
  const list = useRef<HTMLDivElement>(null);
  const chosenAt = props.options.findIndex((o) => o.value === props.value);
  const onKey = (event: KeyboardEvent) => {
    const step = { ArrowRight: 1, ArrowDown: 1, ArrowLeft: -1, ArrowUp: -1 }[event.key];
    if (step === undefined || props.options.length === 0) return;
    event.preventDefault();
    const next = (Math.max(chosenAt, 0) + step + props.options.length) % props.options.length;
    props.onChoose(props.options[next].value);
    list.current?.querySelectorAll<HTMLElement>('[role="radio"]')[next]?.focus();
  };
  return (
    <div className="opt-list" role="radiogroup" aria-label={props.label} ref={list} onKeyDown={onKey}>
      {props.options.map((o, i) => {
        const on = o.value === props.value;
        return (
          <button
            key={o.value}
            type="button"
            role="radio"
            aria-checked={on}
            tabIndex={on || (chosenAt < 0 && i === 0) ? 0 : -1}
            className={on ? 'opt on' : 'opt'}
            onClick={() => props.onChoose(o.value)}
          >
            <span className="box radio" aria-hidden="true" />
            {o.label}
          </button>
        );
      })}
    </div>
  );
}

/** Several choices among chips, each a toggle button. */
export function MultiChoice(props: {
  label: string;
  options: readonly string[];
  chosen: readonly string[];
  onToggle: (entry: string) => void;
}) {
  return (
    <div className="opt-list" role="group" aria-label={props.label}>
      {props.options.map((o) => (
        <Chip key={o} text={o} on={props.chosen.includes(o)} onClick={() => props.onToggle(o)} />
      ))}
    </div>
  );
}
