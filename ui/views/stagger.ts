import type { CSSProperties } from 'react';

/** An entry's place in a list whose entries appear one after another (the `.stagger` rule reads it). */
export const stagger = (index: number) => ({ '--i': index }) as CSSProperties;
