import { READY_PHRASE_SPAN, looksReady } from './runner-rules';

interface SessionLog {
  chunks: string[];
  length: number;
  /** How many chunks were searched for a ready phrase. */
  searched: number;
  /** The end of the searched text, enough to find a ready phrase that a chunk boundary splits. */
  tail: string;
  ready: boolean;
}

/** A listener may answer a promise when it cannot keep up; the output's source then waits for it. */
export type LogListener = (chunk: string) => void | Promise<void>;

/**
 * The output of every session since the page loaded, kept whole. Chunks are
 * kept as they came and handed to listeners one by one, so a busy session
 * costs each append a constant amount of work, never a copy of its log.
 * Ready phrases are searched for only when asked, in the text added since.
 */
export class SessionLogs {
  private readonly logs = new Map<string, SessionLog>();
  private readonly listeners = new Map<string, Set<LogListener>>();

  /** Adds the chunk; answers a promise when a listener asks the source to wait. */
  append(sessionId: string, text: string): Promise<void> | undefined {
    if (text === '') return undefined;
    let log = this.logs.get(sessionId);
    if (!log) this.logs.set(sessionId, (log = { chunks: [], length: 0, searched: 0, tail: '', ready: false }));
    log.chunks.push(text);
    log.length += text.length;
    let wait: Promise<void> | undefined;
    for (const listener of this.listeners.get(sessionId) ?? []) {
      const answer = listener(text);
      if (answer) wait = wait && wait !== answer ? Promise.all([wait, answer]).then(() => undefined) : answer;
    }
    return wait;
  }

  /** The whole log; joined once so later reads and appends start from one piece. */
  text(sessionId: string): string {
    const log = this.logs.get(sessionId);
    if (!log) return '';
    if (log.chunks.length > 1) {
      this.search(log);
      log.chunks = [log.chunks.join('')];
      log.searched = 1;
    }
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
    log.searched = log.chunks.length;
  }

  /** Whether the log holds a readiness phrase since the session's latest start. */
  looksReady(sessionId: string): boolean {
    const log = this.logs.get(sessionId);
    return log ? this.search(log) : false;
  }

  private search(log: SessionLog): boolean {
    for (; !log.ready && log.searched < log.chunks.length; log.searched++) {
      const window = log.tail + log.chunks[log.searched];
      log.ready = looksReady(window);
      log.tail = window.slice(-(READY_PHRASE_SPAN - 1));
    }
    return log.ready;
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
