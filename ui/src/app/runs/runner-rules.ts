// Which runners a project has, how their sessions are named, in which order
// they start, and the port and serve rules that go with a start.
import { Project, ProjectType, Runner } from '../workspaces/workspace.model';
import { runIdOfFolder, sessionBelongsTo } from './session-ids';

export const MAIN_RUNNER_ID = 'main';

export const defaultPortByType: Readonly<Record<ProjectType, number>> = {
  Angular: 4200,
  SpringBoot: 8080,
  Java: 8080,
  Node: 3000,
  Flutter: 8080,
  Rust: 8000,
  Go: 8080,
  Unknown: 3000,
};

const READY_PHRASES = [
  'Application bundle generation complete',
  'Compiled successfully',
  'Compilation complete',
  'Built Angular Package',
  'Watching for file changes',
].map((phrase) => phrase.toLowerCase());

/** The longest phrase, so a phrase split across two chunks is still found. */
export const READY_PHRASE_SPAN = Math.max(...READY_PHRASES.map((phrase) => phrase.length));

/** Older stored data wrote the wait as `waits_for`. */
type StoredRunner = Runner & { waits_for?: string | null };

export function projectRunners(project: Pick<Project, 'runners' | 'default_command'>): Runner[] {
  const kept = ((project.runners ?? []) as StoredRunner[]).filter((runner) => (runner.command ?? '').trim() !== '');
  if (kept.length === 0) {
    return [{ id: MAIN_RUNNER_ID, command: (project.default_command ?? '').trim(), waitsFor: null }];
  }
  const ids = new Set(kept.map((runner) => runner.id));
  return kept.map((runner) => {
    const wait = runner.waitsFor ?? runner.waits_for ?? null;
    const waitsFor = wait !== null && wait.trim() !== '' && wait !== runner.id && ids.has(wait) ? wait : null;
    return { id: runner.id, command: runner.command.trim(), waitsFor };
  });
}

/** The project's run: the base of its session ids, named by its folder (not by its project id). */
export function projectRunId(project: Pick<Project, 'path'>): string {
  return runIdOfFolder(project.path);
}

export function sessionIdFor(runId: string, runners: readonly Runner[], runner: Runner): string {
  return runners.length === 1 ? runId : `${runId}::${runner.id}`;
}

export function projectSessions(project: Project): { runner: Runner; sessionId: string }[] {
  const runners = projectRunners(project);
  const runId = projectRunId(project);
  return runners.map((runner) => ({ runner, sessionId: sessionIdFor(runId, runners, runner) }));
}

export const belongsToProject = sessionBelongsTo;

/** The project as one run sees it: its session id and its runner's command. */
export function sessionProject(project: Project, sessionId: string, command: string): Project {
  // eslint-disable-next-line @typescript-eslint/no-unused-vars -- runners are left out on purpose
  const { runners, ...rest } = project;
  return { ...rest, id: sessionId, default_command: command };
}

/** Depth-first: each runner after the one it waits for, else in list order; a cycle is cut where it closes. */
export function startOrder(runners: readonly Runner[]): Runner[] {
  const byId = new Map(runners.map((runner) => [runner.id, runner]));
  const placed = new Set<Runner>();
  const order: Runner[] = [];
  const visit = (runner: Runner, path: Set<Runner>): void => {
    if (placed.has(runner) || path.has(runner)) return;
    path.add(runner);
    const dependency = runner.waitsFor ? byId.get(runner.waitsFor) : undefined;
    if (dependency) visit(dependency, path);
    path.delete(runner);
    placed.add(runner);
    order.push(runner);
  };
  for (const runner of runners) visit(runner, new Set());
  return order;
}

export function hasWaitCycle(runners: readonly Pick<Runner, 'id' | 'waitsFor'>[]): boolean {
  const byId = new Map(runners.map((runner) => [runner.id, runner]));
  for (const start of runners) {
    const met = new Set<string>();
    let current: Pick<Runner, 'id' | 'waitsFor'> | undefined = start;
    while (current) {
      if (met.has(current.id)) return true;
      met.add(current.id);
      current = current.waitsFor ? byId.get(current.waitsFor) : undefined;
    }
  }
  return false;
}

export function isFailureExit(code: number): boolean {
  return code !== 0 && code !== 130 && code !== 143;
}

export function looksReady(log: string): boolean {
  if (log === '') return false;
  const text = log.toLowerCase();
  return READY_PHRASES.some((phrase) => text.includes(phrase));
}

export function commandSummary(project: Project): string {
  const runners = projectRunners(project);
  if (runners.length <= 1) return runners[0]?.command ?? '';
  return `${runners[0].command} +${runners.length - 1}`;
}

const LONG_PORT = /--port(?:=|\s+)(\d+)/;
const SHORT_PORT = /(?:^|\s)-p(?:=|\s+)(\d+)/;

export function portFromCommand(command: string): number | null {
  const long = LONG_PORT.exec(command);
  const match = long ?? SHORT_PORT.exec(command);
  if (!match) return null;
  const port = Number(match[1]);
  return port >= 1 && port <= 65535 ? port : null;
}

export function preferredPort(project: Project): number {
  return (
    portFromCommand(project.default_command) ??
    project.docs?.api_port ??
    defaultPortByType[project.project_type] ??
    defaultPortByType.Unknown
  );
}

function hasWord(text: string, word: string): boolean {
  return new RegExp(`(?:^|[^a-z0-9_])${word}(?:$|[^a-z0-9_])`).test(text);
}

export function isServeCommand(command: string): boolean {
  const text = command.trim().toLowerCase();
  if (hasWord(text, 'build')) return false;
  if (hasWord(text, 'watch') && !['serve', 'start', 'dev'].some((word) => hasWord(text, word))) return false;
  return true;
}
