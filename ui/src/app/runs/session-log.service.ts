import { Injectable, inject } from '@angular/core';
import { DESKTOP_HOST } from '../core/host/host-bridge';
import { EventsAdapter } from '../core/host/host-services';
import { LogListener, SessionLogs } from './session-logs';

interface PtyOutput {
  project_id: string;
  data: string;
}

/**
 * The output of every session since the page loaded, with the UI's own notes
 * in between: what the terminals replay and what readiness waits read.
 */
@Injectable({ providedIn: 'root' })
export class SessionLogService {
  private readonly logs = new SessionLogs();

  constructor() {
    if (inject(DESKTOP_HOST)) {
      // A terminal that falls behind answers a promise, and the host waits for it before sending more.
      inject(EventsAdapter).listen<PtyOutput>('pty-output', (payload) => this.appendLog(payload.project_id, payload.data));
    }
  }

  appendLog(sessionId: string, text: string): Promise<void> | undefined {
    return this.logs.append(sessionId, String(text ?? ''));
  }

  /** The session's whole output since the page loaded. */
  logText(sessionId: string): string {
    return this.logs.text(sessionId);
  }

  logLength(sessionId: string): number {
    return this.logs.length(sessionId);
  }

  /** Hands every later chunk of the session's output to the listener until the returned function is called. */
  listenToLog(sessionId: string, listener: LogListener): () => void {
    return this.logs.listen(sessionId, listener);
  }

  /** A new run of the session starts: readiness counts only what it prints from here on. */
  markStart(sessionId: string): void {
    this.logs.markStart(sessionId);
  }

  /** Whether the session printed a readiness phrase since its latest start. */
  looksReady(sessionId: string): boolean {
    return this.logs.looksReady(sessionId);
  }
}
