/** Whether the session id belongs to the project: its own id, or its id and "::" and a runner id. */
export function sessionBelongsTo(sessionId: string, projectId: string): boolean {
  return sessionId === projectId || sessionId.startsWith(`${projectId}::`);
}
