import { READY_PHRASE_SPAN, looksReady } from './runner-rules';

interface SessionLog {
  chunks: string[];
  length: number;
  /** The end of the log, enough to find a ready phrase that a chunk boundary splits. */
  tail: string;
  ready: boolean;
}

export type LogListener = (chunk: string) => void;

/**
 * The output of every session since the page loaded, kept whole. Chunks are
 * kept as they came and handed to listeners one by one, so a busy session
 * costs each append a constant amount of work, never a copy of its log.
 */
export class SessionLogs {
  private readonly logs = new Map<string, SessionLog>();
  private readonly listeners = new Map<string, Set<LogListener>>();

  append(sessionId: string, text: string): void {
    if (text === '') return;
    let log = this.logs.get(sessionId);
    if (!log) this.logs.set(sessionId, (log = { chunks: [], length: 0, tail: '', ready: false }));
    log.chunks.push(text);
    log.length += text.length;
    if (!log.ready) {
      const window = log.tail + text;
      log.ready = looksReady(window);
      log.tail = window.slice(-(READY_PHRASE_SPAN - 1));
    }
    for (const listener of this.listeners.get(sessionId) ?? []) listener(text);
  }

  /** The whole log; joined once so later reads and appends start from one piece. */
  text(sessionId: string): string {
    const log = this.logs.get(sessionId);
    if (!log) return '';
    if (log.chunks.length > 1) log.chunks = [log.chunks.join('')];
    return log.chunks[0] ?? '';
  }

  length(sessionId: string): number {
    return this.logs.get(sessionId)?.length ?? 0;
  }

  /** A new run of the session starts: readiness counts only what it prints from here on. */
  markStart(sessionId: string): void {
    const log = this.logs.get(sessionId);
    if (!log) return;
    log.ready = false;
    log.tail = '';
  }

  /** Whether the log holds a readiness phrase since the session's latest start. */
  looksReady(sessionId: string): boolean {
    return this.logs.get(sessionId)?.ready ?? false;
  }

  /** Calls the listener with every later chunk of the session until the returned function is called. */
  listen(sessionId: string, listener: LogListener): () => void {
    let set = this.listeners.get(sessionId);
    if (!set) this.listeners.set(sessionId, (set = new Set()));
    set.add(listener);
    return () => {
      set.delete(listener);
      if (set.size === 0) this.listeners.delete(sessionId);
    };
  }
}
