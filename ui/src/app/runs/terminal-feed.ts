/** Characters handed to the emulator in one write: large enough to make write calls rare, small enough to keep frames short. */
export const FEED_PIECE = 16_384;
/** Written but not yet taken in by the emulator: above this the session's output is held back… */
export const FEED_HIGH_WATER = 2_097_152;
/** …until the emulator is down to this. */
export const FEED_LOW_WATER = 524_288;
/** The longest one hold lasts, so output never stops for good on a stuck emulator. */
export const FEED_HOLD_MS = 1_000;

/** The emulator's write: `done` is called once the data is taken in. */
export type EmulatorWrite = (data: string, done: () => void) => void;

/**
 * Hands a session's output to the terminal emulator. Chunks that arrive in
 * one task are joined into a few writes; when the emulator falls behind,
 * `push` answers a promise that settles once it has caught up, so the host
 * holds the next output back instead of the emulator's buffer growing.
 */
export class TerminalFeed {
  private queued: string[] = [];
  private queuedLength = 0;
  private scheduled = false;
  private inEmulator = 0;
  private hold: { promise: Promise<void>; release: () => void } | null = null;
  private closed = false;

  constructor(
    private readonly write: EmulatorWrite,
    private readonly schedule: (run: () => void) => void = (run) => queueMicrotask(run),
    private readonly setTimer: (run: () => void, ms: number) => unknown = (run, ms) => setTimeout(run, ms),
  ) {}

  push(chunk: string): Promise<void> | undefined {
    if (this.closed || chunk === '') return undefined;
    this.queued.push(chunk);
    this.queuedLength += chunk.length;
    if (!this.scheduled) {
      this.scheduled = true;
      this.schedule(() => this.flush());
    }
    if (this.inEmulator + this.queuedLength <= FEED_HIGH_WATER) return this.hold?.promise;
    return (this.hold ??= this.newHold()).promise;
  }

  /** Stops writing and lets held output go on. */
  close(): void {
    this.closed = true;
    this.queued = [];
    this.queuedLength = 0;
    this.release();
  }

  private flush(): void {
    this.scheduled = false;
    if (this.closed) return;
    let piece: string[] = [];
    let pieceLength = 0;
    for (const chunk of this.queued) {
      piece.push(chunk);
      pieceLength += chunk.length;
      if (pieceLength >= FEED_PIECE) {
        this.send(piece.join(''));
        piece = [];
        pieceLength = 0;
      }
    }
    if (pieceLength > 0) this.send(piece.join(''));
    this.queued = [];
    this.queuedLength = 0;
  }

  private send(data: string): void {
    this.inEmulator += data.length;
    this.write(data, () => {
      this.inEmulator -= data.length;
      if (this.inEmulator + this.queuedLength <= FEED_LOW_WATER) this.release();
    });
  }

  private newHold(): { promise: Promise<void>; release: () => void } {
    let release!: () => void;
    const promise = new Promise<void>((resolve) => (release = resolve));
    this.setTimer(() => this.release(), FEED_HOLD_MS);
    return { promise, release };
  }

  private release(): void {
    const hold = this.hold;
    this.hold = null;
    hold?.release();
  }
}
