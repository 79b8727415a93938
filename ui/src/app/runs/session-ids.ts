// How runs are named. A run belongs to one project folder: its id is the
// folder's name and a digest of its path, so two folders that share a name
// (two workspaces with an `api`) never share a shell, while the same folder
// held by two workspaces, under any project id, is one run.

/** The folder path as one text: repeated and trailing slashes do not make another folder. */
export function normalizeFolder(path: string): string {
  const joined = path.replace(/\/{2,}/g, '/');
  return joined.length > 1 ? joined.replace(/\/+$/, '') : joined;
}

/** FNV-1a over the UTF-16 code units, as eight hex digits: short, stable and spread well enough. */
export function folderDigest(path: string): string {
  let hash = 0x811c9dc5;
  for (let i = 0; i < path.length; i++) {
    hash ^= path.charCodeAt(i);
    hash = Math.imul(hash, 0x01000193);
  }
  return (hash >>> 0).toString(16).padStart(8, '0');
}

/** The base session id of a project's runs: `api~1a2b3c4d` for the folder /srv/api. */
export function runIdOfFolder(path: string): string {
  const folder = normalizeFolder(path);
  const name = folder.slice(folder.lastIndexOf('/') + 1);
  return `${name}~${folderDigest(folder)}`;
}

/** Whether the session id belongs to the run: the run's own id, or it and "::" and a runner id. */
export function sessionBelongsTo(sessionId: string, runId: string): boolean {
  return sessionId === runId || sessionId.startsWith(`${runId}::`);
}
