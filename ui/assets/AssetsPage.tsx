import { useEffect, useState, useSyncExternalStore, type CSSProperties } from 'react';
import type { AssetSyncSnapshot, AssetSyncState } from './assetSync';
import { assetCardView, assetFootnote, assetGroups, keyFigures, rollbackLabel } from './assetView';
import { hasNewerClient, releaseDownloadAddress, type AssetManifestItem, type ClientRelease } from './versions';
import { SchoolTemplateSection, type TemplateReader } from './SchoolTemplateSection';
import './assets.css';

export interface AssetsPageProps {
  assets: AssetSyncState;
  onToast: (text: string) => void;
  /** Reads a school's template for 从学校模板生成; without it the section is not shown. */
  readTemplate?: TemplateReader;
}

/** The asset center: reads the frame's synchronisation state and calls its actions. */
export function AssetsPage({ assets, onToast, readTemplate }: AssetsPageProps) {
  const snapshot = useSyncExternalStore(assets.subscribe, assets.getSnapshot);
  const [settingsOpen, setSettingsOpen] = useState(false);
  const { loading, updates, manifest } = snapshot;
  // The app's own service may have come up after the start synchronisation: opening the page tries again.
  useEffect(() => {
    const { conn, loading: busy } = assets.getSnapshot();
    if (!busy && !conn?.ok) void assets.refresh(true);
  }, [assets]);

  return (
    <div className="page wide">
      <div className="page-h">
        <div>
          <h2>评审资产</h2>
          <p>论文评得准不准，取决于这里的版本。</p>
        </div>
        <div className="r">
          <button type="button" className="btn btn-sm" onClick={() => setSettingsOpen((open) => !open)}>
            {settingsOpen ? '收起设置' : '服务设置'}
          </button>
          <button type="button" className="btn btn-sm" disabled={loading} onClick={() => void assets.refresh()}>
            {loading ? '检查中…' : '检查更新'}
          </button>
          {updates.length > 0 && (
            <button type="button" className="btn btn-primary btn-sm" onClick={() => void assets.installAll()}>
              全部更新（{updates.length}）
            </button>
          )}
        </div>
      </div>

      <KeyFigureRow snapshot={snapshot} />
      {settingsOpen && <SettingsPanel assets={assets} snapshot={snapshot} />}
      {hasNewerClient(snapshot.client) && <ClientNotice client={snapshot.client} onToast={onToast} />}

      {manifest.length === 0 && (
        <div className="empty asset-empty">
          <div className="e-ic">◫</div>
          <b>还没有同步到资产</b>
          <p>填写服务地址后点「保存并同步」；服务未启动时使用内置基线，不影响评审。</p>
          <button type="button" className="btn btn-sm" onClick={() => setSettingsOpen(true)}>
            配置服务
          </button>
        </div>
      )}

      {assetGroups(manifest).map((group) => (
        <section key={group.kind} className="asset-sec" aria-label={group.label}>
          <div className="asset-sec-h">
            <span className="dot" />
            <b>{group.label}</b>
            <span>{group.desc}</span>
            <em>{group.items.length} 项</em>
          </div>
          <div className="asset-grid">
            {group.items.map((item, index) => (
              <AssetCard
                key={item.id}
                item={item}
                index={index}
                snapshot={snapshot}
                onInstall={() => void assets.install(item)}
                onRollback={() => void assets.rollback(item.id)}
                onToast={onToast}
              />
            ))}
          </div>
        </section>
      ))}

      {readTemplate && <SchoolTemplateSection readTemplate={readTemplate} onToast={onToast} />}

      <p className="footnote">{assetFootnote(snapshot.servicePacks, snapshot.installed)}</p>
    </div>
  );
}

function KeyFigureRow({ snapshot }: { snapshot: AssetSyncSnapshot }) {
  const figures = keyFigures(snapshot);
  return (
    <div className="asset-kpis">
      <div className="ak" role="group" aria-label="已安装资产">
        <div className="l">已安装资产</div>
        <div className="v">
          {figures.assetCount}
          <small> 项</small>
        </div>
        <div className="d">覆盖 {figures.kindsCovered} 类</div>
      </div>
      <div className="ak" role="group" aria-label="可更新">
        <div className="l">可更新</div>
        <div className="v" style={{ color: figures.updateCount > 0 ? 'var(--brand)' : 'var(--up)' }}>
          {figures.updateCount}
          <small> 项</small>
        </div>
        <div className="d">{figures.updateCount > 0 ? '建议保持最新' : '已是最新'}</div>
      </div>
      <div className="ak" role="group" aria-label="服务状态">
        <div className="l">服务状态</div>
        <div className="v v-sm">
          {figures.connected ? <span className="badge ok">已连接</span> : <span className="badge warn">未连接</span>}
        </div>
        <div className="d">{figures.connDetail}</div>
      </div>
      <div className="ak" role="group" aria-label="上次同步">
        <div className="l">上次同步</div>
        <div className="v v-sm">{figures.syncTime}</div>
        <div className="d">{figures.syncDate}</div>
      </div>
    </div>
  );
}

function SettingsPanel({ assets, snapshot }: { assets: AssetSyncState; snapshot: AssetSyncSnapshot }) {
  const { cfg, conn } = snapshot;
  // A channel stored by another version stays visible rather than the select pretending "stable".
  const channels = ['stable', 'beta'].includes(cfg.channel) ? ['stable', 'beta'] : ['stable', 'beta', cfg.channel];
  return (
    <div className="card card-pad asset-cfg">
      <div className="cfg-grid">
        <label>
          <span className="cfg-lb">资产服务地址</span>
          <input
            className="sel"
            type="text"
            spellCheck={false}
            placeholder="https://assets.example.com"
            value={cfg.baseUrl}
            onChange={(event) => assets.setCfg({ ...cfg, baseUrl: event.target.value })}
          />
        </label>
        <label>
          <span className="cfg-lb">渠道</span>
          <select
            className="sel"
            value={cfg.channel}
            onChange={(event) => assets.setCfg({ ...cfg, channel: event.target.value })}
          >
            {channels.map((channel) => (
              <option key={channel} value={channel}>
                {channel}
              </option>
            ))}
          </select>
        </label>
        <label>
          <span className="cfg-lb">访问令牌</span>
          <input
            className="sel"
            type="password"
            autoComplete="off"
            placeholder="可选"
            value={cfg.token}
            onChange={(event) => assets.setCfg({ ...cfg, token: event.target.value })}
          />
        </label>
      </div>
      <div className="cfg-acts">
        <button type="button" className="btn btn-sm" onClick={() => void assets.test()}>
          测试连接
        </button>
        <button type="button" className="btn btn-primary btn-sm" onClick={() => void assets.save()}>
          保存并同步
        </button>
        {conn && (
          <span className="cfg-msg" style={{ color: conn.ok ? 'var(--up)' : 'var(--down)' }}>
            {conn.msg}
          </span>
        )}
      </div>
    </div>
  );
}

function ClientNotice({ client, onToast }: { client: ClientRelease; onToast: (text: string) => void }) {
  const download = () => {
    // The release address comes from the service: only web addresses may be opened (the host hands
    // those to the system browser); anything else counts as no address.
    const address = releaseDownloadAddress(client.url);
    if (address) window.open(address, '_blank');
    else onToast('下载地址未配置');
  };
  return (
    <div className="card card-pad client-notice">
      <div className="client-notice-row">
        <div className="client-notice-text">
          <div className="client-notice-title">客户端有新版 v{client.latest}</div>
          <div className="client-notice-notes">{client.notes}</div>
        </div>
        <button type="button" className="btn btn-sm" onClick={download}>
          去下载
        </button>
      </div>
    </div>
  );
}

interface AssetCardProps {
  item: AssetManifestItem;
  index: number;
  snapshot: AssetSyncSnapshot;
  onInstall: () => void;
  onRollback: () => void;
  onToast: (text: string) => void;
}

function AssetCard({ item, index, snapshot, onInstall, onRollback, onToast }: AssetCardProps) {
  const view = assetCardView(item, snapshot.installed, snapshot.installing);
  const rollback = view.action.kind === 'progress' ? undefined : rollbackLabel(snapshot.servicePacks, item.id);
  const { action } = view;
  const failure = action.kind === 'progress' ? undefined : snapshot.failures[item.id];
  return (
    <article className="acard stagger" style={{ '--i': index } as CSSProperties} aria-label={item.name}>
      <div className="acard-h">
        <div>
          <div className="an">{item.name}</div>
          <div className="am">
            {view.installedText}
            {view.target && <span className="to">{view.target}</span>}
          </div>
        </div>
        <span className={view.badge.className}>{view.badge.text}</span>
      </div>
      <div className="acard-note">{item.notes}</div>
      {failure && (
        <p className="acard-err" role="alert">
          {failure}
        </p>
      )}
      <div className="acard-foot">
        <span>{view.sizeText}</span>
        <span>·</span>
        <span>{item.releasedAt}</span>
        {rollback && (
          <button type="button" className="btn btn-sm rollback" onClick={onRollback}>
            {rollback}
          </button>
        )}
        <div className="act">
          {action.kind === 'progress' && (
            <div
              className="upd-bar"
              role="progressbar"
              aria-label={`${item.name} 下载进度`}
              aria-valuenow={action.percent}
              aria-valuemin={0}
              aria-valuemax={100}
            >
              <div style={{ width: `${action.percent}%` }} />
            </div>
          )}
          {action.kind === 'install' && (
            <button type="button" className="btn btn-primary btn-sm" onClick={onInstall}>
              {action.label}
            </button>
          )}
          {action.kind === 'details' && (
            <button type="button" className="btn btn-sm" onClick={() => onToast(action.toast)}>
              详情
            </button>
          )}
        </div>
      </div>
    </article>
  );
}
