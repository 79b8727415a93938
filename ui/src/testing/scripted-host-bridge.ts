import { HostBridge } from '../app/core/host/host-bridge';

type Args = Record<string, unknown>;
export type ScriptedHandler = (args: Args) => unknown;

/**
 * A stand-in for the desktop host: each command answers from a script, the
 * store keeps its files in memory, every call is recorded.
 */
export class ScriptedHostBridge extends HostBridge {
  readonly calls: { cmd: string; args: Args }[] = [];
  /** Store files as the host would write them, by name. */
  readonly files = new Map<string, Record<string, unknown>>();
  private readonly handlers = new Map<string, ScriptedHandler>();
  private readonly listeners: { event: string; handler: (payload: unknown) => void }[] = [];

  constructor(script: Record<string, ScriptedHandler> = {}) {
    super();
    this.on('plugin:store|load', (args) => {
      const path = String(args['path']);
      if (!this.files.has(path)) this.files.set(path, {});
      return null;
    });
    this.on('plugin:store|get', (args) => this.file(args)[String(args['key'])] ?? null);
    this.on('plugin:store|set', (args) => {
      this.file(args)[String(args['key'])] = structuredClone(args['value']);
      return null;
    });
    this.on('plugin:store|save', () => null);
    for (const [cmd, handler] of Object.entries(script)) this.on(cmd, handler);
  }

  on(cmd: string, handler: ScriptedHandler): this {
    this.handlers.set(cmd, handler);
    return this;
  }

  callsOf(cmd: string): Args[] {
    return this.calls.filter((call) => call.cmd === cmd).map((call) => call.args);
  }

  override async invoke<T>(cmd: string, args: object = {}): Promise<T> {
    this.calls.push({ cmd, args: args as Args });
    const handler = this.handlers.get(cmd);
    if (!handler) throw `Command ${cmd} not found`;
    return (await handler(args as Args)) as T;
  }

  override listen(event: string, handler: (payload: unknown) => void): () => void {
    const entry = { event, handler };
    this.listeners.push(entry);
    return () => {
      const at = this.listeners.indexOf(entry);
      if (at >= 0) this.listeners.splice(at, 1);
    };
  }

  /** Delivers an event to the page's listeners as the host would. */
  emit(event: string, payload: unknown): void {
    for (const listener of [...this.listeners]) if (listener.event === event) listener.handler(payload);
  }

  private file(args: Args): Record<string, unknown> {
    const path = String(args['path']);
    const file = this.files.get(path);
    if (!file) throw `store ${path} is not loaded`;
    return file;
  }
}

/** A promise with its settle functions, to hold a reply back. */
export function deferred<T>(): { promise: Promise<T>; resolve(value: T): void; reject(reason: unknown): void } {
  let resolve!: (value: T) => void;
  let reject!: (reason: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}
