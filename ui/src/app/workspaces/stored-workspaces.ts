import { Workspace, normalizeIcon } from './workspace.model';

function isObject(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

/**
 * The stored list as workspace records, icons checked; throws when an entry
 * cannot be taken in (then the whole list is kept aside, never half used).
 */
export function takeInWorkspaces(raw: unknown): Workspace[] {
  if (raw === null || raw === undefined) return [];
  if (!Array.isArray(raw)) throw new Error('the stored workspace list is not a list');
  return raw.map((entry: unknown, index) => {
    if (!isObject(entry)) throw new Error(`stored workspace ${index + 1} is not a record`);
    const { id, name, rootPath, projects, createdAt } = entry;
    if (typeof id !== 'string' || typeof name !== 'string' || !Array.isArray(projects)) {
      throw new Error(`stored workspace ${index + 1} lacks its id, name or projects`);
    }
    projects.forEach((project: unknown, at) => {
      if (!isObject(project) || typeof project['id'] !== 'string' || typeof project['path'] !== 'string') {
        throw new Error(`project ${at + 1} of stored workspace "${name}" lacks its id or path`);
      }
    });
    return {
      ...entry,
      id,
      name,
      rootPath: typeof rootPath === 'string' ? rootPath : '',
      projects,
      createdAt: typeof createdAt === 'string' ? createdAt : '',
      icon: normalizeIcon(entry['icon']),
    } as Workspace;
  });
}
