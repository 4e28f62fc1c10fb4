/** The summary of the review about to start, and the button that starts it (absent start: disabled). */
export function StartBar(props: {
  rows: readonly [string, string][];
  start: (() => void) | undefined;
  running: boolean;
  revision: boolean;
  /** Why the document cannot be reviewed, shown beside the disabled button. */
  blocked?: string;
}) {
  return (
    <aside className="sum-card" aria-label="本次评审">
      <h3>本次评审</h3>
      {props.rows.map(([label, value]) => (
        <div className="kv" key={label}>
          <span>{label}</span>
          <span>{value}</span>
        </div>
      ))}
      <button type="button" className="btn btn-primary" disabled={!props.start} title="Ctrl ↵" onClick={props.start}>
        {props.running ? '解析中…' : props.revision ? '开始复审' : '开始评审'}
      </button>
      {props.blocked !== undefined && (
        <p className="sum-blocked" role="alert">
          {props.blocked}
        </p>
      )}
      <p className="sum-note">开始后可回到工作台继续做别的事，完成后会通知你。</p>
    </aside>
  );
}
