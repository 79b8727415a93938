// The command palette's model: which commands exist, how a query ranks them,
// how they are grouped, and the history of recent choices.
import { PALETTE_HISTORY_KEY, localSettings } from '../core/settings/local-settings';
import { Project, Workspace } from '../workspaces/workspace.model';

export type PaletteKind =
  | 'start'
  | 'stop'
  | 'restart'
  | 'terminal'
  | 'doc'
  | 'environment'
  | 'copy-port'
  | 'editor'
  | 'workspace'
  | 'branches'
  | 'ports'
  | 'settings';

export type DocKind = 'readme' | 'changelog' | 'openapi' | 'storybook' | 'swagger';

export interface PaletteCommand {
  id: string;
  kind: PaletteKind;
  label: string;
  action?: string;
  hint?: string;
  port?: number;
  doc?: DocKind;
  workspace?: Workspace;
  project?: Project;
}

export interface PaletteContext {
  activeWorkspaceId: string | null;
  running(project: Project): boolean;
  port(project: Project): number | null;
}

export interface PaletteGroup {
  id: string;
  label: string;
  hint?: string;
  running: boolean;
  short: boolean;
  commands: PaletteCommand[];
}

export const DOC_LABELS: Record<DocKind, string> = {
  readme: 'README',
  changelog: 'changelog',
  openapi: 'OpenAPI',
  storybook: 'Storybook',
  swagger: 'Swagger',
};

export const PALETTE_ICONS: Record<PaletteKind, string> = {
  start: 'play',
  stop: 'square',
  restart: 'refresh-cw',
  terminal: 'square-terminal',
  doc: 'book-open',
  environment: 'variable',
  'copy-port': 'copy',
  editor: 'code',
  workspace: 'folder-kanban',
  branches: 'git-branch',
  ports: 'cable',
  settings: 'settings',
};

export const QUERY_LIMIT = 50;
export const HISTORY_LIMIT = 8;

function docKinds(project: Project, running: boolean): DocKind[] {
  const docs = project.docs;
  const kinds: DocKind[] = [];
  if (docs?.readme) kinds.push('readme');
  if (docs?.changelog) kinds.push('changelog');
  if (docs?.openapi_file) kinds.push('openapi');
  if (docs?.storybook) kinds.push('storybook');
  if (docs?.swagger_path && running) kinds.push('swagger');
  return kinds;
}

function projectCommands(
  workspace: Workspace,
  project: Project,
  context: PaletteContext,
): PaletteCommand[] {
  // Project ids repeat across workspaces: an id, and so a Recent entry, names the workspace too.
  const id = projectKey(workspace, project);
  const { name } = project;
  const running = context.running(project);
  const port = running ? context.port(project) : null;
  const own = { workspace, project };
  const commands: PaletteCommand[] = [];
  if (running) {
    commands.push({
      id: `stop:${id}`,
      kind: 'stop',
      label: `Stop ${name}`,
      action: 'Stop',
      ...own,
    });
    commands.push({
      id: `restart:${id}`,
      kind: 'restart',
      label: `Restart ${name}`,
      action: 'Restart',
      ...own,
    });
  } else {
    commands.push({
      id: `start:${id}`,
      kind: 'start',
      label: `Start ${name}`,
      action: 'Start',
      ...own,
    });
  }
  commands.push({
    id: `terminal:${id}`,
    kind: 'terminal',
    label: `Open terminal of ${name}`,
    action: 'Open terminal',
    ...own,
  });
  for (const doc of docKinds(project, running)) {
    const label = DOC_LABELS[doc];
    commands.push({
      id: `doc:${doc}:${id}`,
      kind: 'doc',
      label: `Open ${label} of ${name}`,
      action: `Open ${label}`,
      doc,
      ...own,
    });
  }
  commands.push({
    id: `environment:${id}`,
    kind: 'environment',
    label: `Open environment of ${name}`,
    action: 'Open environment',
    ...own,
  });
  if (port !== null) {
    commands.push({
      id: `copy-port:${id}`,
      kind: 'copy-port',
      label: `Copy port of ${name}`,
      action: 'Copy port',
      hint: `Port ${port}`,
      port,
      ...own,
    });
  }
  commands.push({
    id: `editor:${id}`,
    kind: 'editor',
    label: `Open ${name} in editor`,
    action: 'Open in editor',
    ...own,
  });
  return commands;
}

/** Every command: the active workspace's first, then the others', then the general ones. */
export function buildPaletteCommands(
  workspaces: readonly Workspace[],
  context: PaletteContext,
): PaletteCommand[] {
  const active = workspaces.filter((w) => w.id === context.activeWorkspaceId);
  const ordered = [...active, ...workspaces.filter((w) => w.id !== context.activeWorkspaceId)];
  const commands: PaletteCommand[] = [];
  for (const workspace of ordered) {
    for (const project of workspace.projects)
      commands.push(...projectCommands(workspace, project, context));
  }
  for (const workspace of ordered) {
    if (workspace.id !== context.activeWorkspaceId) {
      commands.push({
        id: `workspace:${workspace.id}`,
        kind: 'workspace',
        label: `Switch to workspace ${workspace.name}`,
        workspace,
      });
    }
    if (workspace.projects.length > 0) {
      commands.push({
        id: `branches:${workspace.id}`,
        kind: 'branches',
        label: `Switch branches in ${workspace.name}`,
        workspace,
      });
    }
  }
  commands.push({ id: 'ports', kind: 'ports', label: 'Open ports' });
  commands.push({ id: 'settings', kind: 'settings', label: 'Open settings' });
  return commands;
}

export function queryWords(query: string): string[] {
  return query
    .toLowerCase()
    .split(/\s+/)
    .filter((word) => word !== '');
}

function inOrder(word: string, text: string): boolean {
  let at = 0;
  for (const char of word) {
    at = text.indexOf(char, at);
    if (at < 0) return false;
    at += char.length;
  }
  return true;
}

/** How well a label matches the query words; 0 when any word does not match. */
export function scoreLabel(label: string, words: readonly string[]): number {
  const text = label.toLowerCase();
  const labelWords = text.match(/[a-z0-9]+/g) ?? [];
  let score = 0;
  for (const word of words) {
    if (labelWords.some((w) => w.startsWith(word))) score += 3;
    else if (text.includes(word)) score += 2;
    else if (inOrder(word, text)) score += 1;
    else return 0;
    if (labelWords[0]?.startsWith(word)) score += 1;
  }
  return score;
}

export function rankPaletteCommands(
  commands: readonly PaletteCommand[],
  query: string,
  history: readonly string[],
): PaletteCommand[] {
  const words = queryWords(query);
  const historyPlace = (id: string) => {
    const at = history.indexOf(id);
    return at < 0 ? history.length : at;
  };
  return commands
    .map((command, place) => ({ command, place, score: scoreLabel(command.label, words) }))
    .filter((entry) => entry.score > 0)
    .sort(
      (a, b) =>
        b.score - a.score ||
        historyPlace(a.command.id) - historyPlace(b.command.id) ||
        a.place - b.place,
    )
    .slice(0, QUERY_LIMIT)
    .map((entry) => entry.command);
}

/** A project as one workspace holds it. */
export function projectKey(workspace: Workspace, project: Project): string {
  return `${workspace.id}/${project.id}`;
}

function groupKey(command: PaletteCommand): string {
  if (command.project && command.workspace) return `project:${projectKey(command.workspace, command.project)}`;
  return command.kind === 'workspace' ? 'workspaces' : 'general';
}

function groupRank(group: PaletteGroup): number {
  if (group.id.startsWith('project:')) return group.running ? 0 : 1;
  return group.id === 'workspaces' ? 2 : 3;
}

export function groupPaletteCommands(
  commands: readonly PaletteCommand[],
  query: string,
  history: readonly string[],
  context: PaletteContext,
): PaletteGroup[] {
  const blank = query.trim() === '';
  const taken = blank
    ? commands.filter(
        (c) =>
          !c.project ||
          c.workspace?.id === context.activeWorkspaceId ||
          context.running(c.project),
      )
    : rankPaletteCommands(commands, query, history);
  const groups = new Map<string, PaletteGroup>();
  for (const command of taken) {
    const key = groupKey(command);
    let group = groups.get(key);
    if (!group) {
      group = command.project
        ? {
            id: key,
            label: command.project.name,
            hint:
              command.workspace && command.workspace.id !== context.activeWorkspaceId
                ? command.workspace.name
                : undefined,
            running: context.running(command.project),
            short: true,
            commands: [],
          }
        : {
            id: key,
            label: key === 'workspaces' ? 'Workspaces' : 'General',
            running: false,
            short: false,
            commands: [],
          };
      groups.set(key, group);
    }
    group.commands.push(command);
  }
  const list = [...groups.values()];
  if (!blank) return list;
  // Array.prototype.sort is stable, so groups of one rank keep their order.
  list.sort((a, b) => groupRank(a) - groupRank(b));
  const byId = new Map(commands.map((c) => [c.id, c]));
  const recent = history.map((id) => byId.get(id)).filter((c): c is PaletteCommand => !!c);
  if (recent.length > 0)
    list.unshift({ id: 'recent', label: 'Recent', running: false, short: false, commands: recent });
  return list;
}

/** The stored history; anything unreadable is an empty one. */
export function parseHistory(stored: string | null): string[] {
  if (stored === null) return [];
  try {
    const value: unknown = JSON.parse(stored);
    return Array.isArray(value) ? value.filter((id): id is string => typeof id === 'string') : [];
  } catch {
    return [];
  }
}

export function pushHistory(history: readonly string[], id: string): string[] {
  return [id, ...history.filter((other) => other !== id)].slice(0, HISTORY_LIMIT);
}

export function readPaletteHistory(): string[] {
  return parseHistory(localSettings.read(PALETTE_HISTORY_KEY));
}

export function writePaletteHistory(history: readonly string[]): void {
  localSettings.write(PALETTE_HISTORY_KEY, JSON.stringify(history));
}
