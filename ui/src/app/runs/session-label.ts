import { Project } from '../workspaces/workspace.model';
import { belongsToProject, projectRunId, projectSessions } from './runner-rules';

/** The tab label of a session: the project name, and for one of several runners its place and command. */
export function sessionLabel(projects: readonly Project[], sessionId: string): string {
  const project = projects.find((p) => belongsToProject(sessionId, projectRunId(p)));
  if (!project) return sessionId;
  if (sessionId === projectRunId(project)) return project.name;
  const sessions = projectSessions(project);
  const at = sessions.findIndex((s) => s.sessionId === sessionId);
  if (sessions.length < 2 || at < 0) return project.name;
  const words = sessions[at].runner.command.split(/\s+/).filter((w) => w !== '').slice(0, 3).join(' ');
  return `${project.name} \u00b7 ${at + 1} ${words}`.trim();
}
