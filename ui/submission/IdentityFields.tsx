import { useState } from 'react';
import { identityLabels, loadIdentity, saveIdentity, type Identity } from './identity';
import './submission.css';

const placeholders: Record<keyof Identity, string> = {
  name: '例如：张三',
  studentNumber: '例如：2019123456',
  supervisor: '例如：李四',
  school: '例如：某某大学',
};

/**
 * The names the check looks for, kept on this machine only. Each change is stored at once and handed on,
 * so the check that shows the fields runs again with them.
 */
export function IdentityFields({ onChange }: { onChange?: (identity: Identity) => void }) {
  const [identity, setIdentity] = useState(loadIdentity);
  const change = (key: keyof Identity, value: string) => {
    const next = { ...identity, [key]: value };
    setIdentity(next);
    saveIdentity(next);
    onChange?.(next);
  };
  return (
    <div className="sub-identity">
      {(Object.keys(identityLabels) as (keyof Identity)[]).map((key) => (
        <label key={key}>
          <span>{identityLabels[key]}</span>
          <input
            className="sel"
            value={identity[key]}
            placeholder={placeholders[key]}
            onChange={(e) => change(key, e.target.value)}
            data-testid={`identity-${key}`}
          />
        </label>
      ))}
      <p className="sub-note">只保存在本机，提交前检查用它在全文中查找你的姓名、学号、导师和学校。</p>
    </div>
  );
}
