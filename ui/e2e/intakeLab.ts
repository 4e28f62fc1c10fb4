/**
 * Runs the document analysis inside Chromium, where the engine's own XML parser is available. A Vite dev
 * server serves the interface's modules as they are in the tree, so the analysis under test is the very
 * module the page imports; nothing test-only goes into the product build. Packages are handed to the page
 * through a routed address, as a chosen file's bytes would be.
 */
import { createServer, type ViteDevServer } from 'vite';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import type { Browser, BrowserContext, Page } from 'playwright-core';
import { launchBrowser } from './harness';
import type { AnalysisPhases, AnalysisResult } from '../intake/analyzeDocx';
import type { ParagraphFacts } from '../intake/analyzeText';
import type { MainPartFacts } from '../intake/mainPartReader';

type IntakeModule = typeof import('../intake/analyzeDocx');
type DomModule = typeof import('./domAnalysis');
type ReaderModule = typeof import('../intake/mainPartReader');
interface LabWindow {
  __intake: IntakeModule;
  __dom: DomModule;
  __reader: ReaderModule;
}

const uiRoot = join(dirname(fileURLToPath(import.meta.url)), '..');

export interface LabRun {
  result: AnalysisResult;
  phases: AnalysisPhases | null;
  /** Heap in use after the run, in bytes, as the page's engine reports it. */
  heapBytes: number;
}

export interface IntakeLab {
  page: Page;
  /** Every request the page made other than to the lab itself. */
  strayRequests: string[];
  /** `format: false` leaves the formatting digest out, to measure what it costs. */
  analyze(name: string, bytes: Uint8Array, size?: number, options?: { format?: boolean }): Promise<LabRun>;
  /** The same file through the reference analysis: JSZip, the whole part, the engine's DOM parser. */
  analyzeWithDom(name: string, bytes: Uint8Array): Promise<AnalysisResult>;
  /** The paragraph facts the DOM reference reads from a main part, or null when it does not parse. */
  readFacts(xml: string): Promise<ParagraphFacts[] | null>;
  /** What the streaming reader reads from a main part fed as UTF-8 in pieces of `piece` bytes, or the error's name. */
  streamFacts(xml: string, piece: number): Promise<MainPartFacts | string>;
  close(): Promise<void>;
}

export async function startIntakeLab(): Promise<IntakeLab> {
  const server: ViteDevServer = await createServer({
    root: uiRoot,
    configFile: false,
    logLevel: 'error',
    cacheDir: '/tmp/intake-lab-vite-cache',
    server: { host: '127.0.0.1', port: 0, strictPort: false, hmr: false, watch: null },
    optimizeDeps: { include: ['jszip'] },
  });
  await server.listen();
  const address = server.httpServer!.address();
  const origin = `http://127.0.0.1:${typeof address === 'object' && address ? address.port : 0}`;
  const browser: Browser = await launchBrowser();
  const context: BrowserContext = await browser.newContext();
  const page = await context.newPage();
  const strayRequests: string[] = [];
  const packages = new Map<string, Uint8Array>();
  let counter = 0;

  await context.route('**/*', async (route) => {
    const url = new URL(route.request().url());
    if (url.origin !== origin) {
      strayRequests.push(url.href);
      return route.abort();
    }
    if (url.pathname === '/__lab') {
      return route.fulfill({
        contentType: 'text/html',
        body: '<!doctype html><meta charset="utf-8"><title>lab</title>',
      });
    }
    if (url.pathname.startsWith('/__package/')) {
      const bytes = packages.get(url.pathname);
      packages.delete(url.pathname);
      if (!bytes) return route.fulfill({ status: 404, body: 'unexpected package request' });
      return route.fulfill({ contentType: 'application/octet-stream', body: Buffer.from(bytes) });
    }
    if (url.pathname.startsWith('/__')) {
      strayRequests.push(url.href);
      return route.abort();
    }
    return route.continue();
  });
  await page.goto(`${origin}/__lab`);
  // A module script, not a dynamic import inside evaluate: the test runner rewrites those in test sources.
  await page.addScriptTag({
    type: 'module',
    content:
      "import * as analysis from '/intake/analyzeDocx.ts'; import * as dom from '/e2e/domAnalysis.ts';" +
      "import * as reader from '/intake/mainPartReader.ts';" +
      'Object.assign(window, { __intake: analysis, __dom: dom, __reader: reader });',
  });
  await page.waitForFunction(() => '__intake' in window);

  const offer = (bytes: Uint8Array) => {
    const path = `/__package/${(counter += 1)}`;
    packages.set(path, bytes);
    return path;
  };

  return {
    page,
    strayRequests,
    async analyze(name, bytes, size, options) {
      const path = offer(bytes);
      return page.evaluate(
        async ({ path, name, size, format }) => {
          const { analyzeDocx } = (window as unknown as { __intake: IntakeModule }).__intake;
          const data = new Uint8Array(await (await fetch(path)).arrayBuffer());
          let phases: unknown = null;
          const result = await analyzeDocx(
            { name, size: size ?? data.byteLength, read: async () => data },
            { onPhases: (p) => (phases = p), format },
          );
          const memory = (performance as unknown as { memory?: { usedJSHeapSize: number } }).memory;
          return { result, phases, heapBytes: memory?.usedJSHeapSize ?? 0 };
        },
        { path, name, size, format: options?.format },
      ) as Promise<LabRun>;
    },
    async analyzeWithDom(name, bytes) {
      const path = offer(bytes);
      return page.evaluate(
        async ({ path, name }) => {
          const { analyzeDocx } = (window as unknown as LabWindow).__dom;
          const data = new Uint8Array(await (await fetch(path)).arrayBuffer());
          return analyzeDocx({ name, size: data.byteLength, read: async () => data });
        },
        { path, name },
      ) as Promise<AnalysisResult>;
    },
    async streamFacts(xml, piece) {
      return page.evaluate(
        ({ xml, piece }) => {
          const { MainPartReader } = (window as unknown as LabWindow).__reader;
          const reader = new MainPartReader();
          try {
            const bytes = new TextEncoder().encode(xml);
            for (let at = 0; at < bytes.length; at += piece) reader.write(bytes.slice(at, at + piece));
            return reader.finish();
          } catch (error) {
            return (error as Error).constructor.name;
          }
        },
        { xml, piece },
      ) as Promise<MainPartFacts | string>;
    },
    async readFacts(xml) {
      return page.evaluate(async (xml) => {
        const { readParagraphs } = (window as unknown as LabWindow).__dom;
        const doc = new DOMParser().parseFromString(xml, 'application/xml');
        if (doc.getElementsByTagName('parsererror').length > 0) return null;
        return readParagraphs(doc);
      }, xml) as Promise<ParagraphFacts[] | null>;
    },
    async close() {
      await browser.close();
      await server.close();
    },
  };
}
