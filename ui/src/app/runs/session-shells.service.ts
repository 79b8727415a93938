import { Injectable, inject, signal } from '@angular/core';
import { DESKTOP_HOST, HostBridge, rejectionText } from '../core/host/host-bridge';
import { EventsAdapter } from '../core/host/host-services';
import { Project } from '../workspaces/workspace.model';
import { PortBookService } from './port-book.service';
import { PreviewShells } from './preview-shell';
import { RunStateService } from './run-state.service';
import { preferredPort } from './runner-rules';
import { SessionLogService } from './session-log.service';

/** How long input to a new shell is held back for its first prompt. */
export const PROMPT_WAIT_MS = 2_000;
export const PROMPT_SETTLE_MS = 30;

/** The back end's answer to input for a session whose shell has ended. */
export const SHELL_ENDED_TEXT = 'The shell of this terminal has ended';
export const SHELL_ENDED_NOTE = '\r\n[The shell has ended. Press any key to start a new one.]\r\n';

/** The shell of a session has ended (`exit`, or killed); its terminal has no shell until it is opened again. */
interface PtyExited {
  project_id: string;
}

/**
 * The shell of every session: opening it (again, after it ended), the user's
 * keystrokes and the terminal size. Inside the desktop host these are
 * back-end commands and events; in the browser preview the fake shells
 * answer.
 */
@Injectable({ providedIn: 'root' })
export class SessionShellsService {
  private readonly bridge = inject(HostBridge);
  private readonly logs = inject(SessionLogService);
  /** The browser preview's fake shells; null inside the desktop host. */
  readonly preview: PreviewShells | null;

  /** New shells that have not printed their first prompt yet. */
  private readonly prompts = new Map<string, Promise<void>>();
  /** The folder of every session this page opened, to open a new shell after one ends. */
  private readonly folders = new Map<string, string>();
  private readonly ended = signal<ReadonlySet<string>>(new Set());
  /** Sessions whose shell has ended and not been opened again. */
  readonly endedShells = this.ended.asReadonly();
  private readonly reopening = new Map<string, Promise<void>>();

  constructor() {
    if (inject(DESKTOP_HOST)) {
      inject(EventsAdapter).listen<PtyExited>('pty-exited', (payload) => this.onShellEnded(payload.project_id));
      this.preview = null;
    } else {
      const runs = inject(RunStateService);
      const ports = inject(PortBookService);
      this.preview = new PreviewShells({
        output: (id, text) => this.logs.appendLog(id, text),
        isRunning: (id) => runs.runningProjectIds().has(id),
        setRunning: (id, on) => runs.setRunning(id, on),
        leaseOf: (id) => ports.leaseFor(id),
        forgetLease: (id) => ports.forget(id),
        markListening: (id) => ports.markListening(id),
      });
    }
  }

  async ensureShell(project: Project): Promise<void> {
    if (this.preview) {
      this.preview.open({ ...project, preferred: preferredPort(project) });
      return;
    }
    await this.openShell(project.id, project.path);
  }

  /** Answers once a shell opened just before has printed its first prompt, within a bound. */
  async firstPrompt(sessionId: string): Promise<void> {
    await this.prompts.get(sessionId);
  }

  /** The folder of a session this page did not open: a run it found still going. */
  adoptFolder(sessionId: string, path: string): void {
    if (!this.folders.has(sessionId)) this.folders.set(sessionId, path);
  }

  isShellEnded(sessionId: string): boolean {
    return this.ended().has(sessionId);
  }

  async sendInput(sessionId: string, data: string): Promise<void> {
    if (this.preview) {
      this.preview.input(sessionId, data);
      return;
    }
    const reopening = this.reopening.get(sessionId);
    if (reopening) {
      await reopening;
    } else if (this.ended().has(sessionId) && this.folders.has(sessionId)) {
      // The key that finds the shell ended starts a new one, as its note says.
      await this.reopenShell(sessionId, this.folders.get(sessionId) ?? '');
      return;
    }
    await this.prompts.get(sessionId);
    try {
      await this.bridge.invoke('write_to_pty', { projectId: sessionId, data });
    } catch (reason) {
      if (rejectionText(reason) !== SHELL_ENDED_TEXT) throw reason;
      this.onShellEnded(sessionId);
    }
  }

  async resizeTerminal(sessionId: string, cols: number, rows: number): Promise<void> {
    if (this.preview) return;
    await this.bridge.invoke('resize_pty', { projectId: sessionId, cols, rows });
  }

  private async openShell(sessionId: string, path: string): Promise<void> {
    // The back end opens a new shell in place of one that has ended.
    const before = this.logs.logLength(sessionId);
    const fresh = before === 0 || this.ended().has(sessionId);
    await this.bridge.invoke('open_shell', { projectId: sessionId, path });
    this.folders.set(sessionId, path);
    if (this.ended().has(sessionId)) {
      const next = new Set(this.ended());
      next.delete(sessionId);
      this.ended.set(next);
    }
    // Output that came with the answer is the new shell's prompt already.
    if (fresh && this.logs.logLength(sessionId) === before) this.holdForPrompt(sessionId);
  }

  /**
   * A shell that has printed nothing yet is most likely still starting: what
   * reaches it before its first prompt is echoed by the terminal and then
   * again by the prompt's line editor. Input and start commands for it wait
   * for its first output, within a bound (a quiet shell of an earlier page
   * load prints nothing until it is typed into).
   */
  private holdForPrompt(sessionId: string): void {
    if (this.prompts.has(sessionId)) return;
    let unlisten: (() => void) | null = null;
    const stopListening = () => {
      unlisten?.();
      unlisten = null;
    };
    const prompt = new Promise<void>((resolve) => {
      const timer = setTimeout(resolve, PROMPT_WAIT_MS);
      // The line editor takes the terminal over right after its first output.
      unlisten = this.logs.listenToLog(sessionId, () => {
        stopListening();
        clearTimeout(timer);
        setTimeout(resolve, PROMPT_SETTLE_MS);
      });
    }).then(() => {
      stopListening();
      if (this.prompts.get(sessionId) === prompt) this.prompts.delete(sessionId);
    });
    this.prompts.set(sessionId, prompt);
  }

  private async reopenShell(sessionId: string, path: string): Promise<void> {
    const opened = this.openShell(sessionId, path);
    this.reopening.set(sessionId, opened.catch(() => undefined));
    try {
      await opened;
    } finally {
      this.reopening.delete(sessionId);
    }
  }

  private onShellEnded(sessionId: string): void {
    if (this.ended().has(sessionId)) return;
    this.ended.set(new Set(this.ended()).add(sessionId));
    this.logs.appendLog(sessionId, SHELL_ENDED_NOTE);
  }
}
