import { useEffect, useState } from 'react';
import type { Result } from '../records/result';
import { contrastCards, contrastHead, disciplineTabs, heroLead, scopeDo, scopeDont } from './introContent';
import { assemblyOf, type Assembly, type PackInUse } from './introModel';
import { TabList } from './TabList';

export interface IntroPageProps {
  onBack: () => void;
  onWorkbench: () => void;
  /** Asks the review service which packs it reviews with now; fails when it is not answering. */
  loadPacks: () => Promise<Result<readonly PackInUse[]>>;
}

/** The packs in use once the service has answered; undefined before and when it does not. */
function useAssembly(loadPacks: IntroPageProps['loadPacks']): Assembly | undefined {
  const [assembly, setAssembly] = useState<Assembly | undefined>(undefined);
  useEffect(() => {
    let live = true;
    void loadPacks().then((answer) => {
      if (live) setAssembly(answer.ok && answer.value.length > 0 ? assemblyOf(answer.value) : undefined);
    });
    return () => {
      live = false;
    };
  }, [loadPacks]);
  return assembly;
}

export function IntroPage({ onBack, onWorkbench, loadPacks }: IntroPageProps) {
  const [tab, setTab] = useState(disciplineTabs[0].key);
  const assembly = useAssembly(loadPacks);
  const cards = contrastCards[tab] ?? [];

  return (
    <div className="page wide">
      <button type="button" className="intro-back" onClick={onBack}>
        ← 返回设置
      </button>
      <section className="hero2">
        <div>
          <span className="eyebrow">◈ 产品介绍</span>
          <h1>
            每一条评审意见，
            <br />
            都要能<b>站得住脚</b>
          </h1>
          <p className="lead">{heroLead}</p>
          <button type="button" className="btn" onClick={onWorkbench}>
            返回工作台
          </button>
        </div>
        {assembly ? (
          <div className="asm-result">
            <div className="asm-head">本机评审服务正在使用的评审包</div>
            <div className="asset">
              {assembly.cards.map((card) => (
                <div key={card.key} className="asset-card">
                  <div className="an">{card.name}</div>
                  {card.figure && (
                    <div className="av">
                      {card.figure}
                      <small>{card.unit}</small>
                    </div>
                  )}
                  <div className="ad">{card.detail}</div>
                </div>
              ))}
            </div>
            <div className="asm-total">
              本次共有 <b>{assembly.rules}</b> 条规则参与评审
              <span className="tag">术语 {assembly.termGroups} 组</span>
            </div>
          </div>
        ) : (
          <div className="asm-result asm-absent">
            <div className="asm-head">本机评审服务未应答</div>
            <p>评审服务运行时，这里列出它正在使用的评审包与各包的规则数。</p>
          </div>
        )}
      </section>

      <section className="sec">
        <div className="sec-head">
          <div className="sec-eyebrow">{contrastHead.eyebrow}</div>
          <div className="sec-title">{contrastHead.title}</div>
          <p className="sec-sub">{contrastHead.sub}</p>
        </div>
        <TabList
          items={disciplineTabs.map((item) => ({ key: item.key, label: item.name }))}
          selected={tab}
          onSelect={setTab}
          listClass="ct-tabs"
          tabClass="ct-tab"
        />
        {cards.map((card) => (
          <article key={card.q} className="ct-card">
            <div className="ct-q">
              <b>原文</b>
              {card.q}
            </div>
            <div className="ct-pair">
              <div className="ct-side gen">
                <b>通用模型会说</b>
                {card.gen}
              </div>
              <div className="ct-side ours">
                <b>学科知识库会说</b>
                {card.ours}
              </div>
            </div>
            <div className="ct-diff">
              <span className="lb">差在哪</span>
              {card.diff}
            </div>
          </article>
        ))}
      </section>

      <section className="sec">
        <div className="sec-head">
          <div className="sec-eyebrow">边界</div>
          <div className="sec-title">我们也说清楚不做什么</div>
        </div>
        <div className="scope-grid">
          {[
            { cls: 'scope yes', list: scopeDo },
            { cls: 'scope no', list: scopeDont },
          ].map(({ cls, list }) => (
            <div key={cls} className={cls}>
              <h4>{list.heading}</h4>
              <ul>
                {list.items.map((item) => (
                  <li key={item}>{item}</li>
                ))}
              </ul>
            </div>
          ))}
        </div>
      </section>
    </div>
  );
}
