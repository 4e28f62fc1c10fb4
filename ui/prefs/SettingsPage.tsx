import { useState, type ReactNode } from 'react';
import { densities, themes, type DensityId, type ThemeId } from './preferences';
import { appVersion, settingsSections, type SettingsSection } from './settingsModel';
import { IdentityFields } from '../submission/IdentityFields';
import type { FormatPackOption } from '../records';
import { ReviewDefaultsFields } from './ReviewDefaultsFields';
import { loadNotifyPrefs, saveNotifyPrefs, type NotifyPrefs } from '../records/notifyPrefs';

export interface SettingsPageProps {
  theme: ThemeId;
  density: DensityId;
  onTheme: (id: ThemeId) => void;
  onDensity: (id: DensityId) => void;
  onToast: (text: string) => void;
  onIntro: () => void;
  onAssets: () => void;
  /** Deletes the library, the stored settings and the token; the frame says what it did. */
  onClearData: () => void;
  /** The school format packs in use, as the new-review page offers them; the shipped ones unless given. */
  formatPacks?: readonly FormatPackOption[];
}

export function SettingsPage(props: SettingsPageProps) {
  const [section, setSection] = useState<SettingsSection>(settingsSections[0]);
  // Stored at once; the notifier reads them when something happens.
  const [switches, setSwitches] = useState(() => loadNotifyPrefs());
  const [confirmClear, setConfirmClear] = useState(false);
  const toggle = (name: keyof NotifyPrefs) => {
    const next = { ...switches, [name]: !switches[name] };
    setSwitches(next);
    if (!saveNotifyPrefs(next)) props.onToast('无法保存设置，本次运行中仍然有效');
  };
  // A switch is named by its row's label, so a screen reader says what it turns on.
  const switchFor = (name: keyof NotifyPrefs, label: string) => (
    <button
      type="button"
      role="switch"
      aria-label={label}
      aria-checked={switches[name]}
      className={switches[name] ? 'switch on' : 'switch'}
      onClick={() => toggle(name)}
    />
  );

  return (
    <div className="page">
      <div className="page-h">
        <div>
          <h2>设置</h2>
          <p>检测偏好、外观与隐私。资产版本已独立到「评审资产」。</p>
        </div>
      </div>
      <div className="set-grid">
        <div className="set-nav">
          {settingsSections.map((name) => (
            <button
              key={name}
              type="button"
              className={name === section ? 'on' : undefined}
              onClick={() => setSection(name)}
            >
              {name}
            </button>
          ))}
        </div>
        <div className="set-body">
          {section === '检测偏好' && (
            <Block title="检测偏好">
              <p className="set-note">新建评审从这里的选择开始；在评审页上改动只影响那一次。</p>
              <ReviewDefaultsFields onToast={props.onToast} formatPacks={props.formatPacks} />
            </Block>
          )}
          {section === '通知' && (
            <Block title="通知">
              <Row label="检测完成提醒">{switchFor('reviewDone', '检测完成提醒')}</Row>
              <Row label="资产更新提醒">{switchFor('assetUpdates', '资产更新提醒')}</Row>
            </Block>
          )}
          {section === '外观' && <Appearance {...props} />}
          {section === '隐私与数据' && (
            <Block title="隐私与数据">
              <Row label="论文与报告保留" value="保存在本机，直到你删除或清除" />
              <Row label="用于模型训练" value="从不" />
              <Row label="立即清除全部数据">
                {confirmClear ? (
                  <span className="clear-confirm" role="alertdialog" aria-label="确认清除全部数据">
                    <span>将删除论文库、本机设置和资产服务令牌，无法恢复。</span>
                    <button
                      type="button"
                      className="btn btn-sm danger-text"
                      onClick={() => {
                        setConfirmClear(false);
                        props.onClearData();
                      }}
                    >
                      确认清除
                    </button>
                    <button type="button" className="btn btn-sm" onClick={() => setConfirmClear(false)}>
                      取消
                    </button>
                  </span>
                ) : (
                  <button type="button" className="btn btn-sm danger-text" onClick={() => setConfirmClear(true)}>
                    清除
                  </button>
                )}
              </Row>
            </Block>
          )}
          {section === '隐私与数据' && (
            <Block title="盲审信息">
              <IdentityFields />
            </Block>
          )}
          {section === '快捷键' && (
            <Block title="快捷键">
              <Row label="全局搜索" value="Ctrl K" />
              <Row label="新建检测" value="Ctrl N" />
              <Row label="开始检测" value="Ctrl ↵" />
              <Row label="下载报告" value="Ctrl D" />
            </Block>
          )}
          {section === '关于' && (
            <Block title="关于">
              <Row label="版本" value={`inkwren ${appVersion}（UI v9）`} />
              <Row label="规则库版本" value="随「评审资产」同步" />
              <Row label="评审资产">
                <button type="button" className="btn btn-sm" onClick={props.onAssets}>
                  前往资产中心
                </button>
              </Row>
              <Row label="产品介绍">
                <button type="button" className="btn btn-sm" onClick={props.onIntro}>
                  查看方法论与对照
                </button>
              </Row>
            </Block>
          )}
        </div>
      </div>
    </div>
  );
}

/** A choice that stays pressed while it holds; `base` is its class, with "on" added while pressed. */
function PressedButton(props: { base: string; on: boolean; onClick: () => void; children: ReactNode }) {
  return (
    <button
      type="button"
      className={props.on ? `${props.base} on` : props.base}
      aria-pressed={props.on}
      onClick={props.onClick}
    >
      {props.children}
    </button>
  );
}

function Appearance({ theme, density, onTheme, onDensity }: SettingsPageProps) {
  return (
    <>
      <Block title="浅色主题">
        <p className="set-note">只换色板，不改布局；切换立即生效，下次打开保持。</p>
        <div className="theme-grid">
          {themes.map((item) => (
            <PressedButton key={item.id} base="theme-card" on={item.id === theme} onClick={() => onTheme(item.id)}>
              <div className="theme-preview" aria-hidden="true">
                <i style={{ background: item.swatch[0] }} />
                <i style={{ background: '#fff' }} />
                <i style={{ background: item.swatch[1] }} />
              </div>
              <div className="theme-name">
                <b>{item.name}</b>
                {item.id === theme && <span className="theme-check">✓</span>}
              </div>
              <div className="theme-desc">{item.desc}</div>
            </PressedButton>
          ))}
        </div>
      </Block>
      <Block title="界面密度">
        <p className="set-note density">影响行高与内边距，不改变字号层级。</p>
        <div className="opt-list">
          {densities.map((item) => (
            <PressedButton key={item.id} base="opt" on={item.id === density} onClick={() => onDensity(item.id)}>
              <span className="box" aria-hidden="true">
                ✓
              </span>
              {item.name}
              <span className="opt-desc">{item.desc}</span>
            </PressedButton>
          ))}
        </div>
      </Block>
    </>
  );
}

function Block({ title, children }: { title: string; children: ReactNode }) {
  return (
    <section className="set-block">
      <h4>{title}</h4>
      {children}
    </section>
  );
}

function Row({ label, value, children }: { label: string; value?: string; children?: ReactNode }) {
  return (
    <div className="set-row">
      <span className="sl">{label}</span>
      {value !== undefined ? <span className="sr">{value}</span> : <span className="set-ctl">{children}</span>}
    </div>
  );
}
