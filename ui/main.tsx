import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
// The shared sheet comes first so a page's own style sheet can refine the shared classes.
import './prefs/styles.css';
import { App } from './shell/App';

// The same script also runs as the analysis worker, which has no document to render into.
if (typeof document !== 'undefined') {
  performance.mark('app:start');
  createRoot(document.getElementById('root')!).render(
    <StrictMode>
      <App />
    </StrictMode>,
  );
}
