// Stand-in until the asset center lands; the frame compiles against these props.
export interface AssetsPageProps {
  assets: unknown;
  onToast: (text: string) => void;
}

export function AssetsPage(_props: AssetsPageProps) {
  return (
    <div className="page">
      <div className="page-h">
        <h2>评审资产</h2>
      </div>
    </div>
  );
}
