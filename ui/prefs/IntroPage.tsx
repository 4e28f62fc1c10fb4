import { useState } from 'react';
import { contrastCards, contrastHead, disciplineTabs, heroLead, scopeDo, scopeDont } from './introContent';
import { assemblyFigures, ruleCatalog } from './introModel';

export interface IntroPageProps {
  onBack: () => void;
  onWorkbench: () => void;
  /** Asset id → the version reviews use (the asset center's installed versions). */
  versions: Readonly<Record<string, string>>;
}

const figures = assemblyFigures(ruleCatalog.disc.xw, ruleCatalog.target.cssci, ruleCatalog.type.survey);

const assemblyCards = (versions: Readonly<Record<string, string>>) => [
  {
    name: `学科评审知识库 v${versions['kb-xw'] ?? '—'}`,
    figure: figures.kb,
    unit: '条判准',
    detail: `${figures.experts} 篇专家文章 · 每日更新`,
  },
  {
    name: `评审 Skill · CSSCI v${versions['skill-xw-cssci'] ?? '—'}`,
    figure: figures.review,
    unit: '条规则',
    detail: `按目标层级装配（×${figures.factor}）`,
  },
  {
    name: `规范 Skill v${versions['norm-gbt7714'] ?? '—'}`,
    figure: figures.norm,
    unit: '条体例',
    detail: 'GB/T 7714 + 期刊体例',
  },
  {
    name: `类型 Skill · 实证问卷 v${versions['type-survey'] ?? '—'}`,
    figure: figures.skeleton,
    unit: '条骨架',
    detail: '必备要素与判定顺序',
  },
];

export function IntroPage({ onBack, onWorkbench, versions }: IntroPageProps) {
  const [tab, setTab] = useState(disciplineTabs[0].key);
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
        <div className="asm-result">
          <div className="asm-head">本次装配 · 新闻传播学 × CSSCI × 实证问卷</div>
          <div className="asset">
            {assemblyCards(versions).map((card) => (
              <div key={card.name} className="asset-card">
                <div className="an">{card.name}</div>
                <div className="av">
                  {card.figure}
                  <small>{card.unit}</small>
                </div>
                <div className="ad">{card.detail}</div>
              </div>
            ))}
          </div>
          <div className="asm-total">
            本次共有 <b>{figures.total}</b> 条规则参与评审
            <span className="tag">{figures.note}</span>
          </div>
        </div>
      </section>

      <section className="sec">
        <div className="sec-head">
          <div className="sec-eyebrow">{contrastHead.eyebrow}</div>
          <div className="sec-title">{contrastHead.title}</div>
          <p className="sec-sub">{contrastHead.sub}</p>
        </div>
        <div className="ct-tabs" role="tablist">
          {disciplineTabs.map((item) => (
            <button
              key={item.key}
              type="button"
              role="tab"
              aria-selected={item.key === tab}
              className={item.key === tab ? 'ct-tab on' : 'ct-tab'}
              onClick={() => setTab(item.key)}
            >
              {item.name}
            </button>
          ))}
        </div>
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
