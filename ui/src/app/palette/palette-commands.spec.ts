import { project } from '../../testing/projects';
import { Project, Workspace } from '../workspaces/workspace.model';
import {
  PaletteCommand,
  PaletteContext,
  buildPaletteCommands,
  groupPaletteCommands,
  parseHistory,
  pushHistory,
  rankPaletteCommands,
  scoreLabel,
  queryWords,
} from './palette-commands';

function workspace(id: string, projects: Project[]): Workspace {
  return {
    id,
    name: id.toUpperCase(),
    rootPath: `/w/${id}`,
    projects,
    createdAt: '',
    icon: { kind: 'lucide', name: 'box' },
  };
}

function context(
  active: string | null,
  running: string[] = [],
  ports: Record<string, number> = {},
): PaletteContext {
  return {
    activeWorkspaceId: active,
    running: (project) => running.includes(project.id),
    port: (project) => ports[project.id] ?? null,
  };
}

const docs = project({ id: 'x' }).docs;
const api = project({
  id: 'api',
  docs: {
    ...docs,
    readme: true,
    changelog: true,
    openapi_file: 'o.yaml',
    storybook: true,
    swagger_path: '/s',
  },
});
const web = project({ id: 'web' });
const labsApp = project({ id: 'labs-app' });

const ids = (commands: readonly PaletteCommand[]) => commands.map((c) => c.id);

describe('buildPaletteCommands', () => {
  const list = [
    workspace('other', [labsApp]),
    workspace('main', [api, web]),
    workspace('empty', []),
  ];

  it('lists a stopped project, then workspaces, then the general commands', () => {
    expect(ids(buildPaletteCommands(list, context('main')))).toEqual([
      'start:main/api',
      'terminal:main/api',
      'doc:readme:main/api',
      'doc:changelog:main/api',
      'doc:openapi:main/api',
      'doc:storybook:main/api',
      'environment:main/api',
      'editor:main/api',
      'start:main/web',
      'terminal:main/web',
      'environment:main/web',
      'editor:main/web',
      'start:other/labs-app',
      'terminal:other/labs-app',
      'environment:other/labs-app',
      'editor:other/labs-app',
      'branches:main',
      'workspace:other',
      'branches:other',
      'workspace:empty',
      'ports',
      'settings',
    ]);
  });

  it('offers stop, restart, Swagger and the port only while a project runs with its own lease', () => {
    const commands = buildPaletteCommands(
      list,
      context('main', ['api', 'web'], { api: 8080 }),
    );
    const of = (id: string) => ids(commands.filter((c) => c.project?.id === id));
    expect(of('api')).toEqual([
      'stop:main/api',
      'restart:main/api',
      'terminal:main/api',
      'doc:readme:main/api',
      'doc:changelog:main/api',
      'doc:openapi:main/api',
      'doc:storybook:main/api',
      'doc:swagger:main/api',
      'environment:main/api',
      'copy-port:main/api',
      'editor:main/api',
    ]);
    const copy = commands.find((c) => c.id === 'copy-port:main/api')!;
    expect(copy).toMatchObject({
      label: 'Copy port of api',
      action: 'Copy port',
      hint: 'Port 8080',
      port: 8080,
    });
    expect(commands.find((c) => c.id === 'doc:swagger:main/api')).toMatchObject({
      label: 'Open Swagger of api',
      action: 'Open Swagger',
      doc: 'swagger',
    });
    // Running without a lease of the run's own (several runners): no port to copy.
    expect(of('web')).not.toContain('copy-port:main/web');
  });

  it('labels the workspace commands with the workspace name', () => {
    const commands = buildPaletteCommands(list, context('main'));
    expect(commands.find((c) => c.id === 'workspace:other')?.label).toBe(
      'Switch to workspace OTHER',
    );
    expect(commands.find((c) => c.id === 'branches:main')?.label).toBe('Switch branches in MAIN');
    expect(commands.find((c) => c.id === 'editor:main/web')?.label).toBe('Open web in editor');
  });
});

describe('scoreLabel and ranking', () => {
  it.each([
    ['Stop api', 'api st', 7],
    ['Restart api', 'api st', 5],
    ['Open terminal of api', 'api st', 0],
    ['Open settings', 'stg', 1],
    ['Open settings', 'OPEN', 4],
    ['Open settings', 'open set', 7],
    ['Open settings', 'pen', 2],
    ['Open settings', '', 0],
  ])('%j for %j scores %d', (label, query, score) => {
    const words = queryWords(query);
    expect(words.length === 0 ? 0 : scoreLabel(label, words)).toBe(score);
  });

  const commands: PaletteCommand[] = ['Open ports', 'Open settings', 'Start web', 'Stop web'].map(
    (label, i) => ({
      id: `c${i}`,
      kind: 'ports',
      label,
    }),
  );

  it('orders by score, then history, then the full list', () => {
    expect(ids(rankPaletteCommands(commands, 'open', []))).toEqual(['c0', 'c1']);
    expect(ids(rankPaletteCommands(commands, 'open', ['c1']))).toEqual(['c1', 'c0']);
    expect(ids(rankPaletteCommands(commands, 's web', []))).toEqual(['c2', 'c3']);
    expect(ids(rankPaletteCommands(commands, 'zzz', []))).toEqual([]);
  });

  it('keeps at most 50', () => {
    const many = Array.from({ length: 60 }, (_, i): PaletteCommand => ({
      id: `m${i}`,
      kind: 'ports',
      label: `Open ${i}`,
    }));
    expect(rankPaletteCommands(many, 'open', [])).toHaveLength(50);
  });
});

describe('groupPaletteCommands', () => {
  const list = [
    workspace('main', [api, web]),
    workspace('other', [labsApp, project({ id: 'idle' })]),
  ];

  it('with a blank query hides stopped projects of other workspaces and puts running groups first', () => {
    const ctx = context('main', ['web', 'labs-app']);
    const groups = groupPaletteCommands(buildPaletteCommands(list, ctx), '  ', [], ctx);
    expect(groups.map((g) => [g.id, g.label, g.hint ?? null, g.running, g.short])).toEqual([
      ['project:main/web', 'web', null, true, true],
      ['project:other/labs-app', 'labs-app', 'OTHER', true, true],
      ['project:main/api', 'api', null, false, true],
      ['workspaces', 'Workspaces', null, false, false],
      ['general', 'General', null, false, false],
    ]);
    expect(ids(groups[4].commands)).toEqual([
      'branches:main',
      'branches:other',
      'ports',
      'settings',
    ]);
  });

  it('puts existing history commands in Recent, most recent first, and keeps them in their groups', () => {
    const ctx = context('main', ['api']);
    const commands = buildPaletteCommands(list, ctx);
    const groups = groupPaletteCommands(commands, '', ['settings', 'start:main/api', 'stop:main/api'], ctx);
    expect(groups[0]).toMatchObject({ id: 'recent', label: 'Recent', short: false });
    // start:api no longer exists: the project runs.
    expect(ids(groups[0].commands)).toEqual(['settings', 'stop:main/api']);
    expect(groups.find((g) => g.id === 'general')?.commands.map((c) => c.id)).toContain('settings');
  });

  it('with a query keeps the ranked order of first appearance and no Recent group', () => {
    const ctx = context('main');
    const groups = groupPaletteCommands(buildPaletteCommands(list, ctx), 'idle', ['settings'], ctx);
    expect(groups.map((g) => g.id)).toEqual(['project:other/idle']);
    expect(groups[0].hint).toBe('OTHER');
    const settings = groupPaletteCommands(buildPaletteCommands(list, ctx), 'settings', [], ctx);
    expect(settings.map((g) => g.id)).toEqual(['general']);
  });
});

describe('projects that share an id across workspaces', () => {
  const mine = workspace('a', [project({ id: 'api', path: '/a/api' })]);
  const theirs = workspace('b', [project({ id: 'api', path: '/b/api' })]);
  const ctx: PaletteContext = {
    activeWorkspaceId: 'a',
    running: (p) => p.path === '/b/api',
    port: () => null,
  };

  it('keep their own ids, groups and Recent entries', () => {
    const commands = buildPaletteCommands([mine, theirs], ctx);
    const groups = groupPaletteCommands(commands, '', ['start:a/api', 'stop:b/api'], ctx);
    expect(groups.map((g) => [g.id, ids(g.commands).filter((id) => /^(start|stop|restart)/.test(id))])).toEqual([
      ['recent', ['start:a/api', 'stop:b/api']],
      ['project:b/api', ['stop:b/api', 'restart:b/api']],
      ['project:a/api', ['start:a/api']],
      ['workspaces', []],
      ['general', []],
    ]);
    expect(groups[0].commands.map((c) => c.project?.path)).toEqual(['/a/api', '/b/api']);
  });
});

describe('history', () => {
  it.each<[string | null, string[]]>([
    [null, []],
    ['nope', []],
    ['{"a":1}', []],
    ['["a", 1, null, "b"]', ['a', 'b']],
  ])('stored %j reads as %j', (stored, history) => {
    expect(parseHistory(stored)).toEqual(history);
  });

  it('moves a choice to the front and keeps the last 8', () => {
    let history: string[] = [];
    for (let i = 1; i <= 9; i++) history = pushHistory(history, `c${i}`);
    expect(history).toEqual(['c9', 'c8', 'c7', 'c6', 'c5', 'c4', 'c3', 'c2']);
    expect(pushHistory(history, 'c5')).toEqual(['c5', 'c9', 'c8', 'c7', 'c6', 'c4', 'c3', 'c2']);
  });
});
