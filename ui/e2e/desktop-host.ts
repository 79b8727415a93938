// A scripted stand-in for the desktop host's bridge, installed before any
// page script runs, as the real host does.
import { Page } from '@playwright/test';
import { marked } from 'marked';
import { Project } from '../src/app/workspaces/workspace.model';
import { project as testProject } from '../src/testing/projects';

export type Reply = { ok: unknown } | { err: string };

export interface HostScript {
  /** Replies by command name; a list is used one entry per call, the last one repeating. */
  replies?: Record<string, Reply | Reply[]>;
  /** Store files by name, as the host would read them. */
  files?: Record<string, Record<string, unknown>>;
  /** How long the host takes to answer, by command name, in milliseconds (5 otherwise). */
  delays?: Record<string, number>;
  /** Commands whose answers wait until the test releases them with `releaseHeld`. */
  held?: string[];
  /** Rejection texts of the store operations. */
  storeErrors?: Partial<Record<'load' | 'get' | 'set' | 'save', string>>;
  /** Printed by a session's shell after the first successful `open_shell` for it, as a new shell would. */
  shellPrompt?: string;
  /** Replies that take the place of `replies` once the page has been reloaded, as the back end would answer then. */
  repliesAfterReload?: Record<string, Reply | Reply[]>;
}

export interface HostCall {
  cmd: string;
  args: Record<string, unknown>;
}

export async function installHost(page: Page, script: HostScript): Promise<void> {
  await page.addInitScript((config: HostScript) => {
    const calls: HostCall[] = [];
    const files: Record<string, Record<string, unknown>> = structuredClone(config.files ?? {});
    const used: Record<string, number> = {};
    const listeners = new Map<number, { event: string; handler: (payload: unknown) => void }>();
    const shells = new Set<string>();
    const held = new Map((config.held ?? []).map((cmd) => [cmd, [] as (() => void)[]]));
    let nextListener = 1;
    // Events in one batch, as the host delivers them.
    function emit(batch: [string, unknown][]): void {
      for (const [event, payload] of batch) {
        for (const listener of listeners.values()) if (listener.event === event) listener.handler(payload);
      }
    }
    const host = window as unknown as {
      __hostCalls: HostCall[];
      __hostFiles: typeof files;
      __hostRelease: (cmd: string) => void;
      __hostHold: (cmd: string) => void;
    };
    host.__hostCalls = calls;
    host.__hostFiles = files;
    // Answers the held calls of a command; its later calls answer as any other.
    host.__hostRelease = (cmd) => {
      const waiting = held.get(cmd) ?? [];
      held.delete(cmd);
      for (const answer of waiting) answer();
    };
    host.__hostHold = (cmd) => {
      if (!held.has(cmd)) held.set(cmd, []);
    };

    function store(cmd: string, args: Record<string, unknown>): unknown {
      const op = cmd.slice('plugin:store|'.length) as 'load' | 'get' | 'set' | 'save';
      const error = config.storeErrors?.[op];
      if (error) throw error;
      const path = String(args['path']);
      if (op === 'load') {
        files[path] ??= {};
        return null;
      }
      const file = files[path];
      if (!file) throw `store ${path} is not loaded`;
      if (op === 'get') return file[String(args['key'])] ?? null;
      if (op === 'set') file[String(args['key'])] = structuredClone(args['value']);
      return null;
    }

    // A back end with no runs, unless the script says otherwise.
    const idle: Record<string, Reply> = { list_runs: { ok: [] }, list_ports: { ok: [] } };
    // The host outlives the page: it counts the page's loads.
    const loads = Number(sessionStorage.getItem('__hostLoads') ?? '0') + 1;
    sessionStorage.setItem('__hostLoads', String(loads));
    const replies = loads > 1 ? { ...config.replies, ...config.repliesAfterReload } : (config.replies ?? {});

    function reply(cmd: string): unknown {
      const entry = replies[cmd] ?? idle[cmd];
      if (!entry) throw `Command ${cmd} not found`;
      const list = Array.isArray(entry) ? entry : [entry];
      const index = Math.min(used[cmd] ?? 0, list.length - 1);
      used[cmd] = index + 1;
      const chosen = list[index];
      if ('err' in chosen) throw chosen.err;
      return structuredClone(chosen.ok);
    }

    (window as unknown as { __QUELTO__: unknown }).__QUELTO__ = {
      invoke(cmd: string, args: Record<string, unknown> = {}): Promise<unknown> {
        calls.push({ cmd, args: structuredClone(args) });
        return new Promise((resolve, reject) => {
          // Answers arrive later, as over the real bridge.
          const answer = () => {
            try {
              resolve(cmd.startsWith('plugin:store|') ? store(cmd, args) : reply(cmd));
            } catch (text) {
              reject(text);
              return;
            }
            const id = String((args as Record<string, unknown>)['projectId']);
            if (cmd === 'open_shell' && config.shellPrompt !== undefined && !shells.has(id)) {
              shells.add(id);
              setTimeout(() => emit([['pty-output', { project_id: id, data: config.shellPrompt }]]), 5);
            }
          };
          const later = () => setTimeout(answer, config.delays?.[cmd] ?? 5);
          const waiting = held.get(cmd);
          if (waiting) waiting.push(later);
          else later();
        });
      },
      listen(event: string, handler: (payload: unknown) => void): number {
        const id = nextListener++;
        listeners.set(id, { event, handler });
        return id;
      },
      unlisten(id: number): void {
        listeners.delete(id);
      },
    };
    (window as unknown as { __hostEmit: typeof emit }).__hostEmit = emit;
  }, script);
}

/** The host's replies to `read_project_doc` for these texts, one per call, none of them cut. */
export function projectDocs(...texts: string[]): Reply[] {
  return texts.map((text) => ({ ok: { text, truncated: false } }));
}

/** The host's replies to `render_markdown` for these texts, one per call; marked speaks the back end's flavour. */
export function renderedMarkdown(...texts: string[]): Reply[] {
  return texts.map((text) => ({ ok: marked.parse(text, { async: false }) }));
}

/** Lets the held calls of a command answer, and its later calls answer at once. */
export async function releaseHeld(page: Page, cmd: string): Promise<void> {
  await page.evaluate((name) => (window as unknown as { __hostRelease: (cmd: string) => void }).__hostRelease(name), cmd);
}

/** Holds the answers of a command's calls from now on, until `releaseHeld`. */
export async function holdFromNow(page: Page, cmd: string): Promise<void> {
  await page.evaluate((name) => (window as unknown as { __hostHold: (cmd: string) => void }).__hostHold(name), cmd);
}

export function hostCalls(page: Page, cmd?: string): Promise<HostCall[]> {
  return page.evaluate(
    (name) =>
      (window as unknown as { __hostCalls: HostCall[] }).__hostCalls.filter((call) => !name || call.cmd === name),
    cmd,
  );
}

export function hostFile(page: Page, path: string): Promise<Record<string, unknown> | undefined> {
  return page.evaluate(
    (name) => (window as unknown as { __hostFiles: Record<string, Record<string, unknown>> }).__hostFiles[name],
    path,
  );
}

/** Delivers events to the page as one batch, as the host does. */
export function hostEmit(page: Page, batch: [string, unknown][]): Promise<void> {
  return page.evaluate((events) => {
    (window as unknown as { __hostEmit(b: [string, unknown][]): void }).__hostEmit(events);
  }, batch);
}

/** The project `app` in /srv/work, with the documents named in `docs`. */
export function docsApp(docs: Partial<Project['docs']>): Project {
  const base = testProject({ id: 'app', path: '/srv/work/app', git_branch: null });
  return { ...base, docs: { ...base.docs, ...docs } };
}

/** A stored list of one workspace, "Work" in /srv/work, holding `projects`. */
export function workStore(projects: Project[]) {
  return {
    workspaces_list: [
      {
        id: '6d3c0f4e-0000-4000-8000-000000000002',
        name: 'Work',
        rootPath: '/srv/work',
        projects,
        createdAt: '2025-01-01T00:00:00.000Z',
        icon: { kind: 'lucide', name: 'box' },
      },
    ],
  };
}
