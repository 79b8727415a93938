import { ErrorHandler, Injectable, inject, signal } from '@angular/core';
import { DESKTOP_HOST, HostBridge, rejectionText } from '../core/host/host-bridge';
import { DialogAdapter } from '../core/host/host-services';
import { NoticeService } from '../core/notices/notice.service';
import { sampleRescan, sampleWorkspaces } from '../core/preview/samples';
import { WorkspaceStoreService } from './workspace-store.service';
import { takeInWorkspaces } from './stored-workspaces';
import {
  codeWorkspaceName,
  codeWorkspaceRoot,
  countAddedProjects,
  folderWorkspaceName,
  makeUniqueId,
  mergeScannedProjects,
  neighbourAfterRemoval,
  reorderProjects,
  replaceWorkspace,
  trimTrailingSeparators,
} from './workspace-rules';
import {
  GitStatus,
  LastScan,
  Project,
  ProjectGit,
  Runner,
  ScanResult,
  Workspace,
  WorkspaceIcon,
  defaultWorkspaceIcon,
  normalizeIcon,
} from './workspace.model';

export interface GitChange {
  projectId: string;
  branch: string | null;
}

const CLEAN_GIT = { dirty: false, ahead: 0, behind: 0 };

function sameGit(a: GitStatus | null, b: GitStatus | null): boolean {
  return a === b || (a !== null && b !== null && a.dirty === b.dirty && a.ahead === b.ahead && a.behind === b.behind);
}

function withBranch(project: Project, branch: string | null): Project {
  const { git_branch: _, ...rest } = project;
  return branch === null ? rest : { ...rest, git_branch: branch };
}

/** The one owner of the workspace list, its selection and the latest import's summary. */
@Injectable({ providedIn: 'root' })
export class WorkspaceService {
  private readonly desktop = inject(DESKTOP_HOST);
  private readonly bridge = inject(HostBridge);
  private readonly dialogs = inject(DialogAdapter);
  private readonly store = inject(WorkspaceStoreService);
  private readonly notices = inject(NoticeService);
  private readonly errors = inject(ErrorHandler);

  private readonly list = signal<readonly Workspace[]>([]);
  private readonly active = signal<Workspace | null>(null);
  private readonly scan = signal<LastScan | null>(null);
  private saveQueue: Promise<void> = Promise.resolve();
  // The start's git reads, which take every workspace, the active one next;
  // a later read of the active workspace's rows, and whether another was
  // asked for while it ran.
  private gitStarting = false;
  private gitRefresh: Promise<void> | null = null;
  private gitRefreshAgain = false;

  readonly workspaces = this.list.asReadonly();
  readonly activeWorkspace = this.active.asReadonly();
  readonly lastScan = this.scan.asReadonly();

  async loadInitialWorkspaces(): Promise<void> {
    if (!this.desktop) {
      const none = new URLSearchParams(window.location.search).get('workspaces') === 'none';
      const samples = none ? [] : sampleWorkspaces().map((w) => ({ ...w, icon: normalizeIcon(w.icon) }));
      this.list.set(samples);
      this.active.set(samples[0] ?? null);
      return;
    }
    let raw: unknown;
    try {
      raw = await this.store.getWorkspaces();
    } catch (reason) {
      this.startEmpty(reason);
      return;
    }
    let list: Workspace[];
    try {
      list = takeInWorkspaces(raw);
    } catch (reason) {
      this.startEmpty(reason);
      await this.store.keepAside(raw);
      return;
    }
    // The list shows at once; the git state of its projects follows as the
    // answers come, so a large list does not wait for every repository.
    this.list.set(list);
    this.active.set(list[0] ?? null);
    // Let the list paint first: the back end answers the git reads one by one
    // on the window's own thread, and a large list holds it for a while.
    await afterNextPaint();
    this.gitStarting = true;
    try {
      await this.refreshGitActiveFirst(list);
    } finally {
      this.gitStarting = false;
    }
  }

  /**
   * Reads the git state of the active workspace's rows again, one read per
   * row, all at once, so a branch checked out or a HEAD detached outside the
   * app shows. Like the start's reads it is not saved. Asked for while such a
   * read runs, it runs once more after it; while the start's reads run, not
   * at all.
   */
  refreshActiveGit(): Promise<void> {
    if (!this.desktop || this.gitStarting) return Promise.resolve();
    if (this.gitRefresh) {
      this.gitRefreshAgain = true;
      return this.gitRefresh;
    }
    const run = async () => {
      do {
        this.gitRefreshAgain = false;
        const active = this.active();
        if (active) this.applyGitRefresh(await this.withRepositoryGit([active]));
      } while (this.gitRefreshAgain);
    };
    this.gitRefresh = run().finally(() => (this.gitRefresh = null));
    return this.gitRefresh;
  }

  /**
   * Reads the git state again of every project, in every workspace, whose
   * folder holds `file` (an absolute path) once the app has written it, so
   * its marks show the change now instead of at the window's next focus.
   * Like the focus reads it is not saved.
   */
  async refreshGitAfterWrite(file: string): Promise<void> {
    if (!this.desktop) return;
    const holds = (p: Project) => file.startsWith(p.path.endsWith('/') ? p.path : `${p.path}/`);
    const touched = this.list()
      .map((w) => ({ ...w, projects: w.projects.filter(holds) }))
      .filter((w) => w.projects.length > 0);
    if (touched.length > 0) this.applyGitRefresh(await this.withRepositoryGit(touched));
  }

  /**
   * Reads the git state workspace by workspace, always taking the active one
   * next, so the rows in view are not queued behind every other repository.
   */
  private async refreshGitActiveFirst(list: readonly Workspace[]): Promise<void> {
    const waiting = new Map(list.map((w) => [w.id, w]));
    while (waiting.size > 0) {
      const active = this.active();
      const next = (active && waiting.get(active.id)) ?? waiting.values().next().value!;
      waiting.delete(next.id);
      this.applyGitRefresh(await this.withRepositoryGit([next]));
    }
  }

  /** Takes the refreshed git fields into the list as it is now, by workspace and project. */
  private applyGitRefresh(refreshed: readonly Workspace[]): void {
    const byId = new Map(refreshed.map((w) => [w.id, w]));
    let listChanged = false;
    const list = this.list().map((w) => {
      const update = byId.get(w.id);
      if (!update) return w;
      const fresh = new Map(update.projects.map((p) => [`${p.id}\n${p.path}`, p]));
      let changed = false;
      const projects = w.projects.map((p) => {
        const project = fresh.get(`${p.id}\n${p.path}`);
        if (!project || (sameGit(project.git, p.git) && project.git_branch === p.git_branch)) return p;
        changed = true;
        return { ...withBranch(p, project.git_branch ?? null), git: project.git };
      });
      listChanged ||= changed;
      return changed ? { ...w, projects } : w;
    });
    if (!listChanged) return;
    this.list.set(list);
    const active = this.active();
    if (active) this.active.set(list.find((w) => w.id === active.id) ?? null);
  }

  private startEmpty(reason: unknown): void {
    console.error('Could not load the workspaces:', reason);
    this.list.set([]);
    this.active.set(null);
  }

  clearLastScan(): void {
    this.scan.set(null);
  }

  selectWorkspace(workspace: Workspace | null): void {
    this.active.set(workspace);
    if (workspace) this.refreshActiveGit().catch((reason: unknown) => this.errors.handleError(reason));
  }

  async createWorkspaceFromFolder(): Promise<void> {
    const path = await this.dialogs.pickFolder('Choose a folder of projects');
    if (path === null) return;
    const result = await this.importing(path, () => this.bridge.invoke<ScanResult>('scan_folder', { path }));
    if (!result) return;
    const workspace = this.newWorkspace(folderWorkspaceName(path), path, result.projects);
    await this.addImported(workspace, result);
  }

  async createWorkspaceFromCodeWorkspace(): Promise<void> {
    const path = await this.dialogs.pickFile('Choose a VS Code workspace file', [
      { name: 'VS Code workspace', extensions: ['code-workspace'] },
    ]);
    if (path === null) return;
    const result = await this.importing(path, () => this.bridge.invoke<ScanResult>('import_code_workspace', { path }));
    if (!result) return;
    const workspace = {
      ...this.newWorkspace(codeWorkspaceName(path), codeWorkspaceRoot(path), result.projects),
      source: { kind: 'code-workspace' as const, path },
    };
    await this.addImported(workspace, result);
  }

  /** Runs an import's back-end call; a failure is logged and shown with its reason. */
  private async importing(path: string, call: () => Promise<ScanResult>): Promise<ScanResult | null> {
    try {
      return await call();
    } catch (reason) {
      this.errors.handleError(reason);
      this.notices.show(`Could not import ${path}: ${rejectionText(reason)}`);
      return null;
    }
  }

  private newWorkspace(name: string, rootPath: string, projects: Project[]): Workspace {
    return {
      id: crypto.randomUUID(),
      name,
      rootPath,
      projects,
      createdAt: new Date().toISOString(),
      icon: defaultWorkspaceIcon,
    };
  }

  private async addImported(workspace: Workspace, report: ScanResult): Promise<void> {
    this.list.update((list) => [...list, workspace]);
    this.active.set(workspace);
    this.scan.set({ workspace: workspace.name, report });
    await this.save();
  }

  /** Scans the workspace's folder again and merges; answers how many projects were added. */
  async rescanWorkspace(workspaceId: string): Promise<number> {
    const workspace = this.find(workspaceId);
    if (!workspace) return 0;
    const root = workspace.rootPath.trim();
    if (root === '' && !workspace.source) throw new Error('This workspace has no folder');
    const fresh = !this.desktop
      ? sampleRescan(workspaceId)
      : workspace.source?.kind === 'code-workspace'
        ? await this.bridge.invoke<ScanResult>('import_code_workspace', { path: workspace.source.path })
        : await this.bridge.invoke<ScanResult>('scan_folder', { path: root });
    // Merged into the workspace as it is now: edits made during the scan
    // survive, and a workspace deleted meanwhile stays deleted.
    const current = this.find(workspaceId);
    if (!current) return 0;
    const merged = mergeScannedProjects(current.projects, fresh.projects);
    const added = countAddedProjects(current.projects, merged);
    await this.commit(replaceWorkspace(this.list(), workspaceId, (w) => ({ ...w, projects: merged })), workspaceId);
    return added;
  }

  async createEmptyWorkspace(name: string, icon?: WorkspaceIcon): Promise<void> {
    const trimmed = name.trim();
    if (trimmed === '') return;
    const workspace = { ...this.newWorkspace(trimmed, '', []), icon: normalizeIcon(icon ?? defaultWorkspaceIcon) };
    const saved = this.commit([...this.list(), workspace], workspace.id);
    this.selectWorkspace(workspace);
    await saved;
  }

  /** The host's folder picker; null when cancelled, and always in the preview. */
  async pickFolder(title: string): Promise<string | null> {
    if (!this.desktop) return null;
    return this.dialogs.pickFolder(title);
  }

  async addProject(workspaceId: string, path: string): Promise<void> {
    const cleaned = trimTrailingSeparators(path.trim());
    if (cleaned === '') throw new Error('Choose a project folder');
    const before = this.find(workspaceId);
    if (!before) return;
    const known = (w: Workspace) => w.projects.some((p) => p.path === cleaned);
    if (known(before)) throw new Error('This folder is already in the workspace');
    const found = await this.bridge.invoke<Project>('inspect_project', { path: cleaned });
    const current = this.find(workspaceId);
    if (!current) return;
    if (known(current)) throw new Error('This folder is already in the workspace');
    const { runners: _, ...record } = found;
    const project: Project = {
      ...record,
      path: cleaned,
      id: makeUniqueId(found.id, new Set(current.projects.map((p) => p.id))),
    };
    await this.commit(
      replaceWorkspace(this.list(), workspaceId, (w) => ({ ...w, projects: [...w.projects, project] })),
      workspaceId,
    );
  }

  async removeProject(workspaceId: string, projectId: string): Promise<void> {
    await this.commit(
      replaceWorkspace(this.list(), workspaceId, (w) => ({
        ...w,
        projects: w.projects.filter((p) => p.id !== projectId),
      })),
      workspaceId,
    );
  }

  async reorderProjects(workspaceId: string, fromId: string, toId: string): Promise<void> {
    const workspace = this.find(workspaceId);
    const projects = workspace && reorderProjects(workspace.projects, fromId, toId);
    if (!projects) return;
    await this.commit(replaceWorkspace(this.list(), workspaceId, (w) => ({ ...w, projects })), workspaceId);
  }

  async updateProjectRunners(workspaceId: string, projectId: string, runners: readonly Runner[]): Promise<void> {
    const kept = runners
      .filter((runner) => runner.command.trim() !== '')
      .map((runner) => ({ id: runner.id, command: runner.command.trim(), waitsFor: runner.waitsFor }));
    await this.commit(
      replaceWorkspace(this.list(), workspaceId, (w) => ({
        ...w,
        projects: w.projects.map((p) =>
          p.id !== projectId
            ? p
            : { ...p, default_command: kept[0]?.command ?? p.default_command, runners: kept },
        ),
      })),
      workspaceId,
    );
  }

  async refreshProjectsGit(workspaceId: string, changes: readonly GitChange[]): Promise<void> {
    const workspace = this.find(workspaceId);
    if (changes.length === 0 || !workspace) return;
    const branches = new Map(changes.map((change) => [change.projectId, change.branch]));
    const updates = new Map<string, Project>();
    await Promise.all(
      workspace.projects
        .filter((p) => branches.has(p.id))
        .map(async (p) => updates.set(p.id, await this.readProjectGit(p, branches.get(p.id) ?? null))),
    );
    // Applied to the workspace as it is now, by project id.
    if (!this.find(workspaceId)) return;
    await this.commit(
      replaceWorkspace(this.list(), workspaceId, (w) => ({
        ...w,
        projects: w.projects.map((p) => {
          const update = updates.get(p.id);
          return update ? { ...p, git_branch: update.git_branch, git: update.git } : p;
        }),
      })),
      workspaceId,
    );
  }

  async updateWorkspace(workspaceId: string, change: { name: string; icon: WorkspaceIcon }): Promise<void> {
    const list = replaceWorkspace(this.list(), workspaceId, (w) => ({
      ...w,
      name: change.name,
      icon: normalizeIcon(change.icon),
    }));
    this.list.set(list);
    if (this.active()?.id === workspaceId) this.active.set(list.find((w) => w.id === workspaceId) ?? null);
    await this.save();
  }

  async deleteWorkspace(workspaceId: string): Promise<void> {
    const list = this.list();
    const index = list.findIndex((w) => w.id === workspaceId);
    if (index < 0) return;
    const removed = list[index];
    const remaining = list.filter((w) => w.id !== workspaceId);
    this.list.set(remaining);
    if (this.active()?.id === workspaceId) this.active.set(neighbourAfterRemoval(remaining, index));
    if (this.scan()?.workspace === removed.name) this.scan.set(null);
    await this.save();
  }

  /** Every project with its git fields read again, all calls at once. */
  async withRepositoryGit(list: readonly Workspace[]): Promise<Workspace[]> {
    if (!this.desktop) return [...list];
    return Promise.all(
      list.map(async (w) => ({ ...w, projects: await Promise.all(w.projects.map((p) => this.refreshProjectGit(p))) })),
    );
  }

  async refreshProjectGit(project: Project): Promise<Project> {
    try {
      const reply = await this.bridge.invoke<ProjectGit>('read_project_git', { path: project.path });
      return { ...withBranch(project, reply.branch), git: reply.status };
    } catch {
      return project;
    }
  }

  async readProjectGit(project: Project, branch: string | null): Promise<Project> {
    if (!this.desktop && branch === null) return project;
    let newBranch = branch ?? project.git_branch ?? null;
    let git = branch !== null ? CLEAN_GIT : (project.git ?? CLEAN_GIT);
    if (this.desktop) {
      try {
        const reply = await this.bridge.invoke<ProjectGit>('read_project_git', { path: project.path });
        if (typeof reply.branch === 'string' && reply.branch !== '') {
          newBranch = reply.branch;
          git = reply.status;
        }
      } catch {
        // The state known before stays.
      }
    }
    return { ...withBranch(project, newBranch), git };
  }

  /** Replaces the list; the active workspace follows the committed one unless another is active. */
  commit(list: readonly Workspace[], workspaceId: string): Promise<void> {
    this.list.set(list);
    const active = this.active();
    if (!active || active.id === workspaceId) this.active.set(list.find((w) => w.id === workspaceId) ?? null);
    return this.save();
  }

  private find(workspaceId: string): Workspace | undefined {
    return this.list().find((w) => w.id === workspaceId);
  }

  /** Saves run one after another, each writing the list as it is when it runs. */
  private save(): Promise<void> {
    if (!this.desktop) return Promise.resolve();
    const run = this.saveQueue.then(() => this.store.saveWorkspaces(this.list()));
    this.saveQueue = run.catch(() => undefined);
    return run;
  }
}

/** Resolves after the browser has had a chance to paint the current state. */
function afterNextPaint(): Promise<void> {
  return new Promise((resolve) => {
    if (typeof requestAnimationFrame === 'function') {
      requestAnimationFrame(() => setTimeout(resolve));
    } else {
      setTimeout(resolve);
    }
  });
}
