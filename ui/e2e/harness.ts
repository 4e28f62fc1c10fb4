/**
 * End-to-end harness: serves the built interface exactly as the host's store
 * does (known paths with their content types, every other path gets the entry
 * document) and drives Debian's Chromium through playwright-core.
 */
import { createServer, type Server } from 'node:http';
import { readFileSync, readdirSync } from 'node:fs';
import { join, dirname } from 'node:path';
import { fileURLToPath } from 'node:url';
import type { AddressInfo } from 'node:net';
import { chromium, type Browser, type BrowserContext, type Page } from 'playwright-core';

const distDir = process.env.UI_DIST ?? join(dirname(fileURLToPath(import.meta.url)), '..', 'dist');

const contentTypes: Record<string, string> = {
  '.html': 'text/html',
  '.js': 'text/javascript',
  '.css': 'text/css',
};

function loadStore(): Map<string, { body: Buffer; type: string }> {
  const store = new Map<string, { body: Buffer; type: string }>();
  const add = (path: string, file: string) => {
    const ext = file.slice(file.lastIndexOf('.'));
    store.set(path, { body: readFileSync(file), type: contentTypes[ext] ?? 'application/octet-stream' });
  };
  add('/index.html', join(distDir, 'index.html'));
  for (const name of readdirSync(join(distDir, 'assets'))) add(`/assets/${name}`, join(distDir, 'assets', name));
  return store;
}

/**
 * The credential the end-to-end tests' review services are started with; the app server hands
 * it to the page as the desktop host hands its own.
 */
export const e2eReviewToken = 'e2e-review-credential-0123456789abcdef';

/** Where the page is told the review service is, as the host's bridge tells it. */
export const e2eReviewConnection = { url: 'http://127.0.0.1:8788', token: e2eReviewToken };

export interface AppServer {
  url: string;
  close(): Promise<void>;
}

/**
 * Starts a loopback server answering like the embedded store, and like the host's bridge where the
 * page asks for the review service.
 */
export async function startAppServer(): Promise<AppServer> {
  const store = loadStore();
  const server: Server = createServer((req, res) => {
    const path = new URL(req.url ?? '/', 'http://x').pathname;
    if (path === '/_host/review-service') {
      res.writeHead(200, { 'Content-Type': 'application/json; charset=utf-8', 'Cache-Control': 'no-store' });
      res.end(JSON.stringify(e2eReviewConnection));
      return;
    }
    const key = path === '' || path === '/' ? '/index.html' : path;
    const entry = store.get(key) ?? store.get('/index.html')!;
    res.writeHead(200, { 'Content-Type': entry.type, 'Cache-Control': 'no-store' });
    res.end(entry.body);
  });
  await new Promise<void>((resolve) => server.listen(0, '127.0.0.1', resolve));
  const { port } = server.address() as AddressInfo;
  return {
    url: `http://127.0.0.1:${port}/`,
    close: () => new Promise<void>((resolve) => server.close(() => resolve())),
  };
}

export const chromiumFlags = [
  '--no-sandbox',
  '--disable-gpu',
  '--disable-background-networking',
  '--disable-component-update',
  '--disable-sync',
  '--no-first-run',
];

export function launchBrowser(): Promise<Browser> {
  return chromium.launch({ executablePath: '/usr/bin/chromium', headless: true, args: chromiumFlags });
}

export interface AppSession {
  browser: Browser;
  server: AppServer;
  /** A fresh context (empty storage) with one page opened on the app. */
  open(options?: { viewport?: { width: number; height: number } }): Promise<{ context: BrowserContext; page: Page }>;
  close(): Promise<void>;
}

/** One browser and one app server for a test file. */
export async function startSession(): Promise<AppSession> {
  const [browser, server] = await Promise.all([launchBrowser(), startAppServer()]);
  return {
    browser,
    server,
    async open(options) {
      const context = await browser.newContext({ viewport: options?.viewport ?? { width: 1100, height: 580 } });
      const page = await context.newPage();
      return { context, page };
    },
    async close() {
      await browser.close();
      await server.close();
    },
  };
}
