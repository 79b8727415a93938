import {
  ChangeDetectionStrategy,
  Component,
  DestroyRef,
  ElementRef,
  afterNextRender,
  effect,
  inject,
  input,
  untracked,
  viewChild,
} from '@angular/core';
import { FitAddon } from '@xterm/addon-fit';
import { SearchAddon } from '@xterm/addon-search';
import { IDisposable, ILink, Terminal } from '@xterm/xterm';
import { DESKTOP_HOST } from '../core/host/host-bridge';
import { OpenerAdapter } from '../core/host/host-services';
import { ThemeService } from '../core/settings/theme.service';
import { PtyService } from './pty.service';
import { isPageShortcut } from './terminal-keys';
import { isOpenableLink, linksInLine } from './terminal-links';
import { terminalTheme } from './terminal-theme';

/** One session's terminal: replays its output, then writes each new chunk as it comes. */
@Component({
  selector: 'app-terminal',
  changeDetection: ChangeDetectionStrategy.OnPush,
  template: `<div #host class="terminal-viewport"></div>`,
  // The fit measures the emulator's parent, padding included, so the padding
  // sits on the host and the viewport is exactly the room the rows get.
  // Clipping (not hiding) the overflow keeps focus from scrolling the panel.
  styles: `
    :host { display: block; height: 100%; padding: 6px 0 0 10px; box-sizing: border-box; overflow: clip; }
    .terminal-viewport { height: 100%; min-height: 160px; }
  `,
})
export class TerminalComponent {
  readonly projectId = input.required<string>();
  readonly active = input(false);

  private readonly pty = inject(PtyService);
  private readonly theme = inject(ThemeService);
  private readonly opener = inject(OpenerAdapter);
  private readonly desktop = inject(DESKTOP_HOST);
  private readonly host = viewChild.required<ElementRef<HTMLElement>>('host');

  private terminal: Terminal | null = null;
  private fitAddon: FitAddon | null = null;
  private searchAddon: SearchAddon | null = null;
  private linkProvider: IDisposable | null = null;
  private stopListening: (() => void) | null = null;
  private lastWrittenLength = 0;

  constructor() {
    effect(() => {
      const palette = terminalTheme(this.theme.theme());
      if (this.terminal) this.terminal.options.theme = palette;
    });
    effect(() => {
      if (this.active()) untracked(() => this.fitSoon(true));
    });
    afterNextRender(() => this.create());
    inject(DestroyRef).onDestroy(() => {
      this.stopListening?.();
      this.linkProvider?.dispose();
      this.searchAddon?.dispose();
      this.terminal?.dispose();
      this.terminal = null;
    });
  }

  private create(): void {
    const terminal = new Terminal({
      cursorBlink: true,
      fontSize: 12,
      fontFamily: 'ui-monospace, SFMono-Regular, Menlo, Consolas, monospace',
      lineHeight: 1.1,
      theme: terminalTheme(this.theme.theme()),
    });
    this.terminal = terminal;
    this.fitAddon = new FitAddon();
    this.searchAddon = new SearchAddon();
    terminal.loadAddon(this.fitAddon);
    terminal.loadAddon(this.searchAddon);
    terminal.attachCustomKeyEventHandler((event) => !(event.type === 'keydown' && isPageShortcut(event)));
    this.linkProvider = terminal.registerLinkProvider({
      provideLinks: (line, callback) => callback(this.linksOnLine(line)),
    });
    terminal.open(this.host().nativeElement);
    this.flushPendingLogs();
    // Later output goes straight to the emulator, one chunk at a time.
    this.stopListening = this.pty.listenToLog(this.projectId(), (chunk) => {
      this.lastWrittenLength += chunk.length;
      terminal.write(chunk);
    });
    this.fitSoon(this.active());
    terminal.onData((data) => void this.pty.sendInput(this.projectId(), data));
  }

  flushPendingLogs(): void {
    if (!this.terminal) return;
    const id = this.projectId();
    const length = this.pty.logLength(id);
    if (length > this.lastWrittenLength) this.terminal.write(this.pty.logText(id).slice(this.lastWrittenLength));
    this.lastWrittenLength = length;
  }

  find(text: string, previous = false, incremental = false): void {
    const query = text.trim();
    if (!this.searchAddon) return;
    if (query === '') {
      this.searchAddon.clearDecorations();
      return;
    }
    if (previous) this.searchAddon.findPrevious(query, { incremental });
    else this.searchAddon.findNext(query, { incremental });
  }

  clearFind(): void {
    this.searchAddon?.clearDecorations();
  }

  refit(focus = false): void {
    this.fitSoon(focus);
  }

  fitSoon(focus: boolean): void {
    requestAnimationFrame(() => {
      const terminal = this.terminal;
      if (!terminal || !this.fitAddon) return;
      this.fitAddon.fit();
      void this.pty.resizeTerminal(this.projectId(), terminal.cols, terminal.rows);
      if (focus) terminal.focus();
    });
  }

  linksOnLine(lineNumber: number): ILink[] | undefined {
    const line = this.terminal?.buffer.active.getLine(lineNumber - 1)?.translateToString(false);
    if (line === undefined) return undefined;
    const links = linksInLine(line).map<ILink>((link) => ({
      text: link.text,
      range: { start: { x: link.start, y: lineNumber }, end: { x: link.end, y: lineNumber } },
      activate: (event, url) => {
        if (event.ctrlKey || event.metaKey) this.openLink(url);
      },
    }));
    return links.length > 0 ? links : undefined;
  }

  private openLink(url: string): void {
    if (!isOpenableLink(url)) return;
    if (this.desktop) void this.opener.openUrl(url);
    else window.open(url, '_blank', 'noopener,noreferrer');
  }
}
