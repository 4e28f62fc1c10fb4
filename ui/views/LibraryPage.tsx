// Stand-in until the library page lands; the frame compiles against these props.
export interface LibraryPageProps {
  papers: readonly unknown[];
  onOpen: (paperId: string) => void;
  onNew: () => void;
}

export function LibraryPage(_props: LibraryPageProps) {
  return (
    <div className="page">
      <div className="page-h">
        <h2>论文库</h2>
      </div>
    </div>
  );
}
