/** Placeholder frame until the application frame lands. */
export function App() {
  return (
    <div className="app">
      <main className="content">
        <h1>inkwren</h1>
        <p>AI 论文评审客户端</p>
      </main>
    </div>
  );
}
