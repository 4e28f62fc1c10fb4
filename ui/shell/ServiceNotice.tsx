/** What is shown while the host has given up on the review service. */
export interface ServiceNoticeState {
  text: string;
  /** The user pressed "重试" and the host is starting the service. */
  retrying: boolean;
}

/** The lasting notice of a review service that cannot be had, with the way to start it again. */
export function ServiceNotice({
  notice,
  onRetry,
  bar = false,
}: {
  notice: ServiceNoticeState;
  onRetry: () => void;
  /** Shown under the top bar rather than within a page. */
  bar?: boolean;
}) {
  return (
    <div className={bar ? 'service-notice bar' : 'service-notice'} role="alert">
      <span className="service-notice-t">{notice.retrying ? '正在重新启动本机评审服务…' : notice.text}</span>
      <button type="button" className="btn btn-sm" disabled={notice.retrying} onClick={onRetry}>
        重试
      </button>
    </div>
  );
}
