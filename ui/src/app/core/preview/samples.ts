// The sample data of the browser preview, rebuilt from code on every use.
import { GitStatus, Project, ProjectType, ScanResult, Workspace } from '../../workspaces/workspace.model';

export const SAMPLE_ROOT = '/home/ubuntu/sample-workspace';
export const SAMPLE_CODE_WORKSPACE = `${SAMPLE_ROOT}/team.code-workspace`;
export const NOT_A_PROJECT_REASON =
  'No angular.json, package.json, pom.xml, build.gradle, Cargo.toml, go.mod or pubspec.yaml';

interface SampleDocs {
  readme?: boolean;
  changelog?: boolean;
  storybook?: [string, number];
  swagger?: [string, number];
  openapi?: string;
}

const clean: GitStatus = { dirty: false, ahead: 0, behind: 0 };

function sample(
  id: string,
  type: ProjectType,
  command: string,
  branch: string,
  docs: SampleDocs = {},
  git: Partial<GitStatus> = {},
): Project {
  return {
    id,
    name: id,
    path: `${SAMPLE_ROOT}/${id}`,
    project_type: type,
    default_command: command,
    git_branch: branch,
    status: 'Stopped',
    docs: {
      readme: docs.readme ?? false,
      changelog: docs.changelog ?? false,
      storybook: !!docs.storybook,
      storybook_command: docs.storybook?.[0] ?? null,
      storybook_port: docs.storybook?.[1] ?? null,
      openapi_file: docs.openapi ?? null,
      swagger_path: docs.swagger?.[0] ?? null,
      api_port: docs.swagger?.[1] ?? null,
    },
    git: { ...clean, ...git },
  };
}

export function sampleQueltoProjects(): Project[] {
  return [
    sample('web-console', 'Angular', 'npm start', 'main', { readme: true, storybook: ['npm run storybook', 6006] }),
    sample('billing-api', 'Node', 'npm run dev', 'develop', { readme: true, swagger: ['/api-docs', 3000] }, { dirty: true }),
    sample('desktop-shell', 'Rust', 'cargo run', 'main', {}, { ahead: 2 }),
    sample('notifier', 'Go', 'go run .', 'main'),
    sample('mobile', 'Flutter', 'flutter run', 'main', {}, { behind: 1 }),
    sample('payments', 'SpringBoot', './gradlew bootRun', 'release', { readme: true, swagger: ['/swagger-ui/index.html', 8080] }, { dirty: true, ahead: 1 }),
    sample('admin-ui', 'Angular', 'npm start', 'feature/tables', { readme: true, changelog: true }, { behind: 2 }),
    sample('worker', 'Node', 'npm run dev', 'main'),
    sample('ledger-jobs', 'Java', '../gradlew run', 'main'),
    sample('cli', 'Rust', 'cargo run', 'main', {}, { ahead: 1, behind: 1 }),
    sample('storefront', 'Angular', 'npm start', 'main', {}, { dirty: true }),
    sample('gateway', 'Node', 'npm run dev', 'main', { openapi: 'docs/openapi.yaml' }),
  ];
}

export function sampleLabsProjects(): Project[] {
  return [
    sample('labs-mobile', 'Flutter', 'flutter run', 'main', {}, { dirty: true }),
    sample('labs-desktop', 'Rust', 'cargo run', 'experiment', {}, { behind: 4 }),
  ];
}

export function sampleWorkspaces(): Workspace[] {
  return [
    {
      id: 'preview-quelto',
      name: 'Quelto',
      rootPath: SAMPLE_ROOT,
      projects: sampleQueltoProjects(),
      createdAt: '2022-01-06T12:00:00.000Z',
      icon: { kind: 'lucide', name: 'folder-kanban' },
    },
    {
      id: 'preview-labs',
      name: 'Labs',
      rootPath: `${SAMPLE_ROOT}/labs`,
      projects: sampleLabsProjects(),
      createdAt: '2024-03-18T12:00:00.000Z',
      icon: { kind: 'lucide', name: 'rocket' },
    },
  ];
}

/** What a folder scan finds in the sample folders. */
export function sampleScan(path: string): ScanResult {
  const projects = path === `${SAMPLE_ROOT}/labs` ? sampleLabsProjects() : path === SAMPLE_ROOT ? sampleQueltoProjects() : [];
  return { projects, skipped: [{ name: 'notes', reason: NOT_A_PROJECT_REASON }], root_is_project: false };
}

/** What a rescan finds in the preview: the projects of the sample workspace with that id, none for others. */
export function sampleRescan(workspaceId: string): ScanResult {
  const projects = sampleWorkspaces().find((w) => w.id === workspaceId)?.projects ?? [];
  return { projects, skipped: [], root_is_project: false };
}

export function sampleCodeWorkspaceImport(): ScanResult {
  return { projects: sampleQueltoProjects(), skipped: [{ name: 'Server', reason: 'Remote folder' }], root_is_project: false };
}

/** A folder added by hand: a Node project named after the folder. */
export function sampleInspectedProject(path: string): Project {
  const name = path.split(/[/\\]/).filter((piece) => piece !== '').pop() ?? 'project';
  return { ...sample(name, 'Node', 'npm run dev', 'main'), path };
}
