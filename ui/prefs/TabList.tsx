/** One tab of a `TabList`: its key, its label and, where it has one, a count shown beside the label. */
export interface TabItem<K extends string> {
  readonly key: K;
  readonly label: string;
  readonly count?: number;
}

/**
 * A row of tabs, one selected: each a button a screen reader reads as a tab, marked "on" when selected. The
 * page names the row's and the tabs' classes, so each keeps its own look.
 */
export function TabList<K extends string>(props: {
  items: readonly TabItem<K>[];
  selected: K;
  onSelect: (key: K) => void;
  listClass: string;
  tabClass: string;
}) {
  const { items, selected, onSelect, listClass, tabClass } = props;
  return (
    <div className={listClass} role="tablist">
      {items.map((item) => (
        <button
          key={item.key}
          type="button"
          role="tab"
          aria-selected={item.key === selected}
          className={item.key === selected ? `${tabClass} on` : tabClass}
          onClick={() => onSelect(item.key)}
        >
          {item.label}
          {item.count !== undefined && <span className="n">{item.count}</span>}
        </button>
      ))}
    </div>
  );
}
