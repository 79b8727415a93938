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
import { SessionLogService } from './session-log.service';
import { SessionShellsService } from './session-shells.service';
import { TerminalFeed } from './terminal-feed';
import { isPageShortcut } from './terminal-keys';
import { Cell, isOpenableLink, linksInCells } from './terminal-links';
import { terminalTheme } from './terminal-theme';

/** How long a terminal waits for its size to settle before it refits. */
export const REFIT_DELAY_MS = 100;
/** How far a wrapped line is followed for a link, in rows either way. */
const WRAP_ROWS = 20;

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

  private readonly logs = inject(SessionLogService);
  private readonly shells = inject(SessionShellsService);
  private readonly theme = inject(ThemeService);
  private readonly opener = inject(OpenerAdapter);
  private readonly desktop = inject(DESKTOP_HOST);
  private readonly host = viewChild.required<ElementRef<HTMLElement>>('host');

  private terminal: Terminal | null = null;
  private fitAddon: FitAddon | null = null;
  private searchAddon: SearchAddon | null = null;
  private linkProvider: IDisposable | null = null;
  private stopListening: (() => void) | null = null;
  private resizeObserver: ResizeObserver | null = null;
  private refitTimer: ReturnType<typeof setTimeout> | null = null;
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
      this.resizeObserver?.disconnect();
      if (this.refitTimer !== null) clearTimeout(this.refitTimer);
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
      // Hyperlinks the program writes (OSC 8) follow the rule of detected
      // links: only Ctrl/Cmd-click opens, with no prompt of the emulator's own.
      linkHandler: {
        activate: (event, url) => {
          if (event.ctrlKey || event.metaKey) this.openLink(url);
        },
      },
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
    // Later output goes to the emulator in a few writes per task, and is held
    // back at its source while the emulator catches up.
    const feed = new TerminalFeed((data, done) => terminal.write(data, done));
    const stop = this.logs.listenToLog(this.projectId(), (chunk) => {
      this.lastWrittenLength += chunk.length;
      return feed.push(chunk);
    });
    this.stopListening = () => {
      stop();
      feed.close();
    };
    this.fitSoon(this.active());
    terminal.onData((data) => void this.shells.sendInput(this.projectId(), data));
    // The window, the find bar or the dock changed the terminal's room.
    this.resizeObserver = new ResizeObserver(() => this.refitLater());
    this.resizeObserver.observe(this.host().nativeElement);
  }

  private refitLater(): void {
    if (this.refitTimer !== null) clearTimeout(this.refitTimer);
    this.refitTimer = setTimeout(() => {
      this.refitTimer = null;
      const terminal = this.terminal;
      const host = this.host().nativeElement;
      // A minimised dock has no room at all: keep the last size.
      if (!terminal || !this.fitAddon || host.clientWidth === 0 || host.clientHeight === 0) return;
      const { cols, rows } = terminal;
      this.fitAddon.fit();
      if (terminal.cols !== cols || terminal.rows !== rows) {
        void this.shells.resizeTerminal(this.projectId(), terminal.cols, terminal.rows);
      }
    }, REFIT_DELAY_MS);
  }

  flushPendingLogs(): void {
    if (!this.terminal) return;
    const id = this.projectId();
    const length = this.logs.logLength(id);
    if (length > this.lastWrittenLength) this.terminal.write(this.logs.logText(id).slice(this.lastWrittenLength));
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

  focus(): void {
    this.terminal?.focus();
  }

  refit(focus = false): void {
    this.fitSoon(focus);
  }

  fitSoon(focus: boolean): void {
    requestAnimationFrame(() => {
      const terminal = this.terminal;
      if (!terminal || !this.fitAddon) return;
      this.fitAddon.fit();
      void this.shells.resizeTerminal(this.projectId(), terminal.cols, terminal.rows);
      if (focus) terminal.focus();
    });
  }

  /** The links that touch one row, measured in cells; a link wrapped over rows is found whole. */
  linksOnLine(lineNumber: number): ILink[] | undefined {
    const buffer = this.terminal?.buffer.active;
    if (!buffer?.getLine(lineNumber - 1)) return undefined;
    let top = lineNumber - 1;
    while (top > lineNumber - 1 - WRAP_ROWS && top > 0 && buffer.getLine(top)?.isWrapped) top--;
    let bottom = lineNumber - 1;
    while (bottom < lineNumber - 1 + WRAP_ROWS && buffer.getLine(bottom + 1)?.isWrapped) bottom++;
    const rows: Cell[][] = [];
    for (let y = top; y <= bottom; y++) {
      const line = buffer.getLine(y);
      const cells: Cell[] = [];
      for (let x = 0; line && x < line.length; x++) {
        const cell = line.getCell(x);
        cells.push({ chars: cell?.getChars() ?? '', width: cell?.getWidth() ?? 1 });
      }
      rows.push(cells);
    }
    const links = linksInCells(rows, top + 1)
      .filter((link) => link.start.y <= lineNumber && lineNumber <= link.end.y)
      .map<ILink>((link) => ({
        text: link.text,
        range: { start: link.start, end: link.end },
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
