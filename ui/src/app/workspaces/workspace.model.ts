/** The back end's project kinds, as it sends them. */
export type ProjectType = 'Angular' | 'Flutter' | 'SpringBoot' | 'Java' | 'Rust' | 'Go' | 'Node' | 'Unknown';

export interface GitStatus {
  dirty: boolean;
  ahead: number;
  behind: number;
}

export interface ProjectDocs {
  readme: boolean;
  changelog: boolean;
  storybook: boolean;
  storybook_command: string | null;
  storybook_port: number | null;
  openapi_file: string | null;
  swagger_path: string | null;
  api_port: number | null;
}

/** One start command of a project. */
export interface Runner {
  id: string;
  command: string;
  waitsFor: string | null;
}

/** A project as the back end recognised it, plus what the UI keeps with it. */
export interface Project {
  id: string;
  name: string;
  path: string;
  project_type: ProjectType;
  default_command: string;
  git_branch?: string | null;
  status: string;
  docs: ProjectDocs;
  git: GitStatus | null;
  runners?: Runner[];
}

export interface SkippedFolder {
  name: string;
  reason: string;
}

export interface ScanResult {
  projects: Project[];
  skipped: SkippedFolder[];
  root_is_project: boolean;
}

/** The reply of `read_project_git`. */
export interface ProjectGit {
  branch: string | null;
  status: GitStatus;
}

export type WorkspaceIcon = { kind: 'lucide'; name: string } | { kind: 'image'; dataUrl: string };

export interface WorkspaceSource {
  kind: 'code-workspace';
  path: string;
}

export interface Workspace {
  id: string;
  name: string;
  rootPath: string;
  projects: Project[];
  createdAt: string;
  icon: WorkspaceIcon;
  source?: WorkspaceSource;
}

export interface LastScan {
  workspace: string;
  report: ScanResult;
}

export const defaultWorkspaceIcon: WorkspaceIcon = { kind: 'lucide', name: 'folder-kanban' };

const ICON_NAME = /^[a-z0-9]+(?:-[a-z0-9]+)*$/;

/** The icon when it is well formed, else the default one. */
export function normalizeIcon(icon: unknown): WorkspaceIcon {
  if (icon && typeof icon === 'object') {
    const value = icon as Record<string, unknown>;
    if (value['kind'] === 'image' && typeof value['dataUrl'] === 'string' && value['dataUrl'].startsWith('data:image/')) {
      return { kind: 'image', dataUrl: value['dataUrl'] };
    }
    if (value['kind'] === 'lucide' && typeof value['name'] === 'string' && ICON_NAME.test(value['name'])) {
      return { kind: 'lucide', name: value['name'] };
    }
  }
  return defaultWorkspaceIcon;
}

/** The icon choices of the workspace editor, in the order shown. */
export const WORKSPACE_ICON_CHOICES = [
  'folder-kanban',
  'layers',
  'box',
  'rocket',
  'code',
  'database',
  'globe',
  'server',
  'smartphone',
  'cpu',
  'boxes',
  'briefcase',
  'sparkles',
  'zap',
  'cloud',
  'package',
  'workflow',
  'app-window',
] as const;
