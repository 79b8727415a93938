import { project } from '../../testing/projects';
import { Project, Runner } from '../workspaces/workspace.model';
import {
  belongsToProject,
  commandSummary,
  hasWaitCycle,
  isFailureExit,
  isServeCommand,
  looksReady,
  portFromCommand,
  preferredPort,
  projectRunId,
  projectRunners,
  projectSessions,
  sessionProject,
  startOrder,
} from './runner-rules';

const r = (id: string, command: string, waitsFor: string | null = null): Runner => ({ id, command, waitsFor });

describe('projectRunners and session ids', () => {
  it('falls back to the stock command as runner main when every stored command is blank', () => {
    const p = project({ id: 'web', default_command: '  npm start ', runners: [r('a', '  '), r('b', '')] });
    expect(projectRunners(p)).toEqual([r('main', 'npm start')]);
    expect(projectSessions(p).map((s) => s.sessionId)).toEqual([projectRunId(p)]);
  });

  it('names one stored runner by the run id and several by run id :: runner id', () => {
    const one = project({ id: 'web', runners: [r('u1', 'npm run dev')] });
    expect(projectSessions(one).map((s) => s.sessionId)).toEqual([projectRunId(one)]);
    const two = project({ id: 'web', runners: [r('u1', ' npm run dev '), r('u2', 'npm run api')] });
    const run = projectRunId(two);
    expect(projectSessions(two).map((s) => [s.sessionId, s.runner.command])).toEqual([
      [`${run}::u1`, 'npm run dev'],
      [`${run}::u2`, 'npm run api'],
    ]);
  });

  // Project ids repeat across workspaces; a run is one folder.
  it.each<[string, Partial<Project>, Partial<Project>, boolean]>([
    ['the same folder under the same id', { id: 'api', path: '/srv/a/api' }, { id: 'api', path: '/srv/a/api' }, true],
    ['the same folder under another id', { id: 'api', path: '/srv/a/api' }, { id: 'api-2', path: '/srv/a/api' }, true],
    ['the same folder written with a trailing slash', { id: 'api', path: '/srv/a/api/' }, { id: 'api', path: '/srv/a//api' }, true],
    ['two folders that share a name', { id: 'api', path: '/srv/a/api' }, { id: 'api', path: '/srv/b/api' }, false],
    ['a folder and its parent', { id: 'api', path: '/srv/a' }, { id: 'api', path: '/srv/a/api' }, false],
  ])('%s: one run is %s', (_name, first, second, same) => {
    const a = projectRunId(project({ id: 'x', ...first }));
    const b = projectRunId(project({ id: 'x', ...second }));
    expect(a === b).toBe(same);
    expect(a).toMatch(/^[^/]+~[0-9a-f]{8}$/);
    // A session of one run never belongs to the other.
    expect(belongsToProject(`${a}::u1`, b)).toBe(same);
  });

  it.each<[string, Runner & { waits_for?: string }, string | null]>([
    ['its own id', r('a', 'x', 'a'), null],
    ['a blank id', r('a', 'x', '  '), null],
    ['an unknown id', r('a', 'x', 'zz'), null],
    ['a runner with a blank command', r('a', 'x', 'blank'), null],
    ['another kept runner', r('a', 'x', 'b'), 'b'],
    ['the older waits_for key', { id: 'a', command: 'x', waitsFor: null, waits_for: 'b' }, 'b'],
  ])('a wait on %s', (_name, runner, expected) => {
    const p = project({ id: 'p', runners: [runner, r('b', 'y'), r('blank', ' ')] });
    expect(projectRunners(p)[0].waitsFor).toBe(expected);
  });

  it('builds the session project with the session id and the runner command, without runners', () => {
    const p = project({ id: 'web', runners: [r('a', 'x'), r('b', 'y')] });
    const s = sessionProject(p, 'web::b', 'y');
    expect(s).toEqual({ ...p, id: 'web::b', default_command: 'y', runners: undefined });
    expect('runners' in s).toBe(false);
  });
});

describe('startOrder and hasWaitCycle', () => {
  it.each<[string, Runner[], string[], boolean]>([
    ['list order without waits', [r('a', '1'), r('b', '2')], ['a', 'b'], false],
    ['a runner after the one it waits for', [r('a', '1', 'b'), r('b', '2')], ['b', 'a'], false],
    ['a chain', [r('a', '1', 'b'), r('b', '2', 'c'), r('c', '3')], ['c', 'b', 'a'], false],
    ['a cycle cut where it closes', [r('a', '1', 'b'), r('b', '2', 'a')], ['b', 'a'], true],
    ['a wait on an unknown id', [r('a', '1', 'zz')], ['a'], false],
  ])('%s', (_name, runners, order, cycle) => {
    expect(startOrder(runners).map((x) => x.id)).toEqual(order);
    expect(hasWaitCycle(runners)).toBe(cycle);
  });
});

describe('exit codes and readiness', () => {
  it.each([
    [0, false],
    [130, false],
    [143, false],
    [1, true],
    [127, true],
  ])('exit code %i fails: %s', (code, failed) => expect(isFailureExit(code)).toBe(failed));

  it.each([
    ['', false],
    ['starting…', false],
    ['\x1b[32m✔ Compiled SUCCESSFULLY.\x1b[0m', true],
    ['Application bundle generation complete. [1.2 seconds]', true],
    ['watching for file changes on port 4200', true],
    ['Built Angular Package', true],
  ])('%j looks ready: %s', (log, ready) => expect(looksReady(log)).toBe(ready));
});

describe('commandSummary', () => {
  it.each<[string, Partial<Project>, string]>([
    ['the stock command', { default_command: 'npm start' }, 'npm start'],
    ['one runner', { runners: [r('a', 'yarn dev')] }, 'yarn dev'],
    ['three runners', { runners: [r('a', 'npm run dev'), r('b', 'x'), r('c', 'y')] }, 'npm run dev +2'],
  ])('%s', (_name, fields, summary) => expect(commandSummary(project({ id: 'p', ...fields }))).toBe(summary));
});

describe('ports of a run', () => {
  it.each<[string, number | null]>([
    ['ng serve --port 4300', 4300],
    ['ng serve --port=4301 -p 5000', 4301],
    ['vite -p 5000', 5000],
    ['vite -p=5001', 5001],
    ['vite-p 5000', null],
    ['x --port=0 -p 5000', null],
    ['x --port=70000', null],
    ['x --port abc --port 4400', 4400],
    ['npm start', null],
  ])('%s names port %s', (command, port) => expect(portFromCommand(command)).toBe(port));

  it.each<[string, Partial<Project>, number]>([
    ['the command flag', { default_command: 'ng serve --port 4300', project_type: 'Angular' }, 4300],
    ['the api port past an out-of-range flag', { default_command: 'x --port=0', docs: { ...project({ id: 'd' }).docs, api_port: 8081 } }, 8081],
    ['the kind default', { default_command: 'ng serve', project_type: 'Angular' }, 4200],
    ['the Rust default', { default_command: 'cargo run', project_type: 'Rust' }, 8000],
  ])('preferred port from %s', (_name, fields, port) => expect(preferredPort(project({ id: 'p', ...fields }))).toBe(port));

  it.each<[string, boolean]>([
    ['npm start', true],
    ['ng serve', true],
    ['cargo run', true],
    ['', true],
    ['npm run build', false],
    ['npm run build:watch', false],
    ['ng build --watch', false],
    ['tsc --watch', false],
    ['npm run watch:dev', true],
    ['NPM RUN BUILD', false],
    ['prebuild', true],
    ['npm run build_prod', true],
  ])('%j serves: %s', (command, serves) => expect(isServeCommand(command)).toBe(serves));
});
