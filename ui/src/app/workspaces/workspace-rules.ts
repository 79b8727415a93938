// Pure rules of the workspace list: no services, no I/O.
import { hasCustomStart } from './project-kinds';
import { Project, Workspace } from './workspace.model';

/** The path without its trailing '/' and '\' characters. */
export function trimTrailingSeparators(path: string): string {
  return path.replace(/[/\\]+$/, '');
}

function lastPiece(path: string): string {
  const pieces = path.split(/[/\\]/);
  return pieces[pieces.length - 1];
}

/** A folder import's workspace name: the folder's own name. */
export function folderWorkspaceName(path: string): string {
  return lastPiece(path) || 'New workspace';
}

/** A code-workspace import's name: the file name without its extension. */
export function codeWorkspaceName(path: string): string {
  return lastPiece(path).replace(/\.code-workspace$/i, '') || 'Workspace';
}

/** The folder that holds a code-workspace file. */
export function codeWorkspaceRoot(path: string): string {
  const cut = Math.max(path.lastIndexOf('/'), path.lastIndexOf('\\'));
  return cut > 0 ? path.slice(0, cut) : path;
}

/** The id itself when free, else the first free "{id}-2", "{id}-3"…; the choice joins `taken`. */
export function makeUniqueId(id: string, taken: Set<string>): string {
  let chosen = id;
  for (let n = 2; taken.has(chosen); n++) chosen = `${id}-${n}`;
  taken.add(chosen);
  return chosen;
}

/**
 * A rescan's projects merged into the workspace's: known folders are refreshed
 * in place (keeping the user's id, order and custom start commands), folders
 * that vanished keep their rows, new folders come last with unique ids.
 */
export function mergeScannedProjects(existing: readonly Project[], scanned: readonly Project[]): Project[] {
  const byPath = new Map<string, Project>();
  for (const project of scanned) byPath.set(trimTrailingSeparators(project.path), project);

  const seenPaths = new Set<string>();
  const merged = existing.map((project) => {
    const key = trimTrailingSeparators(project.path);
    const fresh = byPath.get(key);
    if (!fresh) return project;
    seenPaths.add(key);
    const updated: Project = {
      ...project,
      name: fresh.name,
      path: key,
      project_type: fresh.project_type,
      git_branch: fresh.git_branch,
      docs: fresh.docs,
      git: fresh.git,
    };
    if (!hasCustomStart(project)) {
      updated.default_command = fresh.default_command;
      delete updated.runners;
    }
    return updated;
  });

  const taken = new Set(existing.map((project) => project.id));
  for (const [key, fresh] of byPath) {
    if (seenPaths.has(key)) continue;
    seenPaths.add(key);
    merged.push({ ...fresh, path: key, id: makeUniqueId(fresh.id, taken) });
  }
  return merged;
}

/** How many of the merged projects lie in folders the workspace did not have. */
export function countAddedProjects(before: readonly Project[], merged: readonly Project[]): number {
  const known = new Set(before.map((project) => trimTrailingSeparators(project.path)));
  return merged.filter((project) => !known.has(trimTrailingSeparators(project.path))).length;
}

/** The list with the project `fromId` moved to the place `toId` had; null when nothing moves. */
export function reorderProjects(projects: readonly Project[], fromId: string, toId: string): Project[] | null {
  if (fromId === toId) return null;
  const from = projects.findIndex((project) => project.id === fromId);
  const to = projects.findIndex((project) => project.id === toId);
  if (from < 0 || to < 0) return null;
  const moved = [...projects];
  const [project] = moved.splice(from, 1);
  moved.splice(to, 0, project);
  return moved;
}

/**
 * The workspace that becomes active after `removedIndex` left the list: the
 * one now at that index, else the new last one, else none.
 */
export function neighbourAfterRemoval(remaining: readonly Workspace[], removedIndex: number): Workspace | null {
  if (remaining.length === 0) return null;
  return remaining[Math.min(removedIndex, remaining.length - 1)];
}

/** Replaces one workspace of the list, keeping every other record as it is. */
export function replaceWorkspace(
  list: readonly Workspace[],
  id: string,
  change: (workspace: Workspace) => Workspace,
): Workspace[] {
  return list.map((workspace) => (workspace.id === id ? change(workspace) : workspace));
}
