// Stand-in until the workbench lands; the frame compiles against these props.
export interface WorkbenchPageProps {
  papers: readonly unknown[];
  task: unknown;
  onOpen: (paperId: string) => void;
  onNew: () => void;
  onOpenTask: () => void;
}

export function WorkbenchPage(_props: WorkbenchPageProps) {
  return (
    <div className="page">
      <div className="page-h">
        <h2>工作台</h2>
      </div>
    </div>
  );
}
