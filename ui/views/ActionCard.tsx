import type { ReactNode } from 'react';
import type { Paper, PaperVersion } from '../records';

/** A card of the reports tab: what an export makes, and the control that makes it. */
export function ActionCard({ title, text, children }: { title: string; text: string; children: ReactNode }) {
  return (
    <div className="share-card">
      <div className="sc-text">
        <div className="sc-h">{title}</div>
        <div className="sc-m">{text}</div>
      </div>
      {children}
    </div>
  );
}

/** What a card about one version's file is given. */
export interface VersionCardProps {
  paper: Paper;
  version: PaperVersion;
  onToast: (text: string) => void;
}
