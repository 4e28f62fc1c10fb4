/** Page object for the new-review page, reached through the frame's sidebar. */
import type { Locator, Page } from 'playwright-core';

export class IntakePage {
  readonly chooser: Locator;
  readonly zone: Locator;
  readonly startButton: Locator;
  readonly errorBox: Locator;
  readonly warningBox: Locator;
  readonly fileRow: Locator;
  readonly summary: Locator;
  readonly toast: Locator;

  constructor(readonly page: Page) {
    this.chooser = page.getByTestId('docx-chooser');
    this.zone = page.getByTestId('drop-zone');
    this.startButton = page.locator('.sum-card').getByRole('button');
    this.errorBox = page.getByRole('alert');
    this.warningBox = this.zone.locator('.drop-warn');
    this.fileRow = this.zone.locator('.file-row');
    this.summary = page.getByRole('complementary', { name: '本次评审' });
    this.toast = page.getByRole('status');
  }

  async open(): Promise<void> {
    await this.page.locator('aside.side .nav-item', { hasText: '新建评审' }).click();
    await this.page.getByRole('heading', { name: '新建评审' }).waitFor();
  }

  template(name: string): Locator {
    return this.page.locator('.tpl-row').getByRole('button', { name: new RegExp(`^${name}`) });
  }

  /** A labelled chip row: a radio group for one choice ("目标层级"), a group for several ("检测项"). */
  chipRow(group: string): Locator {
    return this.page.getByRole('radiogroup', { name: group }).or(this.page.getByRole('group', { name: group }));
  }

  /** A chip of one labelled row: a radio of a single choice, a toggle button of several. */
  chip(group: string, name: string): Locator {
    const row = this.chipRow(group);
    return row.getByRole('radio', { name, exact: true }).or(row.getByRole('button', { name, exact: true }));
  }

  async chosen(group: string): Promise<string[]> {
    return this.chipRow(group).locator('.opt.on').allInnerTexts().then(trimTicks);
  }

  async highlightedTemplates(): Promise<string[]> {
    return this.page.locator('.tpl.on b').allInnerTexts();
  }

  async summaryRows(): Promise<[string, string][]> {
    const rows = await this.summary
      .locator('.kv')
      .evaluateAll((els) =>
        els.map((el) => [el.children[0].textContent ?? '', el.children[1].textContent ?? ''] as [string, string]),
      );
    return rows;
  }

  async summaryValues(): Promise<string[]> {
    return (await this.summaryRows()).map(([, value]) => value);
  }

  async toggleAdvanced(): Promise<void> {
    await this.page.getByRole('button', { name: /高级设置/ }).click();
  }

  async choose(name: string, bytes: Uint8Array): Promise<void> {
    await this.chooser.setInputFiles({ name, mimeType: 'application/octet-stream', buffer: Buffer.from(bytes) });
  }

  /** Waits until no analysis runs (the zone no longer shows its busy glyph). */
  async settled(): Promise<void> {
    await this.zone.locator('.drop-spin').waitFor({ state: 'detached' });
    await this.page.waitForFunction(
      () => document.querySelector('[data-testid="drop-zone"]')?.getAttribute('aria-busy') === 'false',
    );
  }

  async zoneState(): Promise<'empty' | 'analysing' | 'analysed'> {
    const text = await this.zone.innerText();
    if (text.includes('正在解析文档…')) return 'analysing';
    if (text.includes('把论文拖到这里')) return 'empty';
    return 'analysed';
  }

  /** A standard drop event carrying the given files, as Chromium delivers one. */
  async dropFiles(files: { name: string; bytes: Uint8Array }[]): Promise<boolean> {
    const payload = files.map((f) => ({ name: f.name, data: Array.from(f.bytes) }));
    return this.zone.evaluate((zone, payload) => {
      const transfer = new DataTransfer();
      for (const f of payload) transfer.items.add(new File([new Uint8Array(f.data)], f.name));
      const over = new DragEvent('dragover', { dataTransfer: transfer, bubbles: true, cancelable: true });
      zone.dispatchEvent(over);
      zone.dispatchEvent(new DragEvent('drop', { dataTransfer: transfer, bubbles: true, cancelable: true }));
      return over.defaultPrevented;
    }, payload);
  }

  /** The host's drop event at a point of the viewport (the zone's centre unless given). */
  async hostDrop(files: { name: string; size: number; url: string }[], at?: { x: number; y: number }): Promise<void> {
    const box = await this.zone.boundingBox();
    const point = at ?? { x: box!.x + box!.width / 2, y: box!.y + box!.height / 2 };
    await this.page.evaluate(
      ({ point, files }) =>
        window.dispatchEvent(new CustomEvent('inkwren:hostdrop', { detail: { x: point.x, y: point.y, files } })),
      { point, files },
    );
  }

  /** Counts clicks that reach the hidden chooser, i.e. attempts to open the system file dialog. */
  async countChooserOpenings(): Promise<() => Promise<number>> {
    await this.chooser.evaluate((input) => {
      const w = window as unknown as { chooserOpenings: number };
      w.chooserOpenings = 0;
      input.addEventListener('click', (e) => {
        w.chooserOpenings += 1;
        e.preventDefault();
      });
    });
    return () => this.page.evaluate(() => (window as unknown as { chooserOpenings: number }).chooserOpenings);
  }

  /** Counts how many analyses have started, from the zone's busy glyph appearing. */
  async countAnalyses(): Promise<() => Promise<number>> {
    await this.page.evaluate(() => {
      const w = window as unknown as { analysesSeen: number };
      w.analysesSeen = 0;
      let busy = false;
      new MutationObserver(() => {
        const now = document.querySelector('.drop-spin') !== null;
        if (now && !busy) w.analysesSeen += 1;
        busy = now;
      }).observe(document.body, { childList: true, subtree: true });
    });
    return () => this.page.evaluate(() => (window as unknown as { analysesSeen: number }).analysesSeen);
  }
}

function trimTicks(texts: string[]): string[] {
  return texts.map((t) => t.replace('✓', '').trim());
}
