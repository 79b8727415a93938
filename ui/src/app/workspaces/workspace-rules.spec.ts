import {
  codeWorkspaceName,
  codeWorkspaceRoot,
  countAddedProjects,
  folderWorkspaceName,
  makeUniqueId,
  mergeScannedProjects,
  neighbourAfterRemoval,
  reorderProjects,
  trimTrailingSeparators,
} from './workspace-rules';
import { project } from '../../testing/projects';
import { Workspace } from './workspace.model';

describe('names from paths', () => {
  it.each([
    ['/home/me/code', 'code'],
    ['C:\\work\\apps', 'apps'],
    ['/home/me/code/', 'New workspace'],
    ['', 'New workspace'],
  ])('folder %j gives %j', (path, name) => expect(folderWorkspaceName(path)).toBe(name));

  it.each([
    ['/w/team.code-workspace', 'team'],
    ['/w/team.CODE-WORKSPACE', 'team'],
    ['/w/.code-workspace', 'Workspace'],
    ['C:\\w\\a.b.code-workspace', 'a.b'],
    ['/w/notes.json', 'notes.json'],
  ])('code-workspace %j gives %j', (path, name) => expect(codeWorkspaceName(path)).toBe(name));

  it.each([
    ['/home/me/team.code-workspace', '/home/me'],
    ['/team.code-workspace', '/team.code-workspace'],
    ['team.code-workspace', 'team.code-workspace'],
    ['C:\\w\\team.code-workspace', 'C:\\w'],
  ])('the root of %j is %j', (path, root) => expect(codeWorkspaceRoot(path)).toBe(root));

  it.each([
    ['/a/b///', '/a/b'],
    ['/a/b\\/\\', '/a/b'],
    ['/a/b', '/a/b'],
    ['///', ''],
  ])('trimTrailingSeparators(%j) is %j', (path, trimmed) => expect(trimTrailingSeparators(path)).toBe(trimmed));
});

describe('makeUniqueId', () => {
  it.each([
    ['api', [], 'api'],
    ['api', ['api'], 'api-2'],
    ['api', ['api', 'api-2'], 'api-3'],
    ['api', ['api-2'], 'api'],
  ])('%j against %j gives %j and takes it', (id, taken, expected) => {
    const set = new Set(taken);
    expect(makeUniqueId(id, set)).toBe(expected);
    expect(set.has(expected)).toBe(true);
  });
});

describe('mergeScannedProjects', () => {
  it('refreshes known folders, keeps vanished ones and appends new ones with unique ids', () => {
    const existing = [
      project({ id: 'web', path: '/w/web/', git_branch: 'old', status: 'Running' }),
      project({ id: 'gone', path: '/w/gone' }),
      project({ id: 'api', path: '/w/api' }),
    ];
    const scanned = [
      project({ id: 'api', path: '/w/other/api', name: 'api' }),
      project({ id: 'web', path: '/w/web', name: 'Web', git_branch: 'main', project_type: 'Angular', default_command: 'npm start' }),
      project({ id: 'api', path: '/w/third/api' }),
    ];
    const merged = mergeScannedProjects(existing, scanned);
    expect(merged.map((p) => [p.id, p.path])).toEqual([
      ['web', '/w/web'],
      ['gone', '/w/gone'],
      ['api', '/w/api'],
      ['api-2', '/w/other/api'],
      ['api-3', '/w/third/api'],
    ]);
    expect(merged[0]).toMatchObject({ name: 'Web', git_branch: 'main', project_type: 'Angular', status: 'Running' });
    expect(merged[1]).toBe(existing[1]);
    expect(countAddedProjects(existing, merged)).toBe(2);
  });

  it.each([
    ['a stock command takes the new one and loses its runners', { runners: [{ id: 'main', command: 'npm run dev', waitsFor: null }] }, 'yarn dev', false],
    ['a changed command stays', { default_command: 'npm run dev:all' }, 'npm run dev:all', true],
    [
      'two runners stay',
      { runners: [{ id: 'a', command: 'npm run dev', waitsFor: null }, { id: 'b', command: 'npm run w', waitsFor: null }] },
      'npm run dev',
      true,
    ],
    ['a waiting runner stays', { runners: [{ id: 'a', command: 'npm run dev', waitsFor: 'x' }] }, 'npm run dev', true],
  ])('%s', (_, fields, command, keepsRunners) => {
    const existing = [project({ id: 'n', path: '/w/n', ...fields })];
    const [merged] = mergeScannedProjects(existing, [project({ id: 'n', path: '/w/n', default_command: 'yarn dev', name: 'New' })]);
    expect(merged.default_command).toBe(command);
    expect(merged.runners).toEqual(keepsRunners ? existing[0].runners : undefined);
    if (!keepsRunners) expect('runners' in merged).toBe(false);
    expect(merged.name).toBe('New');
  });

  it('lets the later of two scanned projects with one folder win', () => {
    const existing = [project({ id: 'a', path: '/w/a' })];
    const merged = mergeScannedProjects(existing, [
      project({ id: 'a', path: '/w/a', name: 'first' }),
      project({ id: 'a', path: '/w/a/', name: 'second' }),
    ]);
    expect(merged).toHaveLength(1);
    expect(merged[0].name).toBe('second');
  });

  it('answers no addition when a folder vanished', () => {
    const existing = [project({ id: 'a' }), project({ id: 'b' })];
    const merged = mergeScannedProjects(existing, [project({ id: 'a' })]);
    expect(merged.map((p) => p.id)).toEqual(['a', 'b']);
    expect(countAddedProjects(existing, merged)).toBe(0);
  });
});

describe('reorderProjects', () => {
  const four = ['a', 'b', 'c', 'd'].map((id) => project({ id }));
  it.each([
    ['a', 'c', ['b', 'c', 'a', 'd']],
    ['d', 'a', ['d', 'a', 'b', 'c']],
    ['b', 'c', ['a', 'c', 'b', 'd']],
  ])('%s onto %s', (from, to, order) => {
    expect(reorderProjects(four, from, to)?.map((p) => p.id)).toEqual(order);
  });

  it.each([
    ['a', 'a'],
    ['a', 'zz'],
    ['zz', 'a'],
  ])('%s onto %s moves nothing', (from, to) => expect(reorderProjects(four, from, to)).toBeNull());
});

describe('neighbourAfterRemoval', () => {
  const ws = (id: string) => ({ id }) as Workspace;
  it.each([
    [['a', 'c'], 1, 'c'],
    [['a', 'b'], 2, 'b'],
    [['a', 'b'], 0, 'a'],
    [[], 0, null],
  ])('remaining %j after index %i gives %j', (ids, index, expected) => {
    expect(neighbourAfterRemoval(ids.map(ws), index)?.id ?? null).toBe(expected);
  });
});
