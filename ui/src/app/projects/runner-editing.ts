// Editing a project's start commands: the list the dialog works on and its checks.
import { hasWaitCycle, projectRunners } from '../runs/runner-rules';
import { Project, Runner } from '../workspaces/workspace.model';

/** The project's effective runners as fresh records the dialog may replace. */
export function editableRunners(project: Pick<Project, 'runners' | 'default_command'>): Runner[] {
  return projectRunners(project).map((runner) => ({ ...runner }));
}

/** The list without that runner; runners that waited for it start immediately. */
export function removeRunner(runners: readonly Runner[], id: string): Runner[] {
  return runners
    .filter((runner) => runner.id !== id)
    .map((runner) => (runner.waitsFor === id ? { ...runner, waitsFor: null } : runner));
}

/** How the wait choice names another runner. */
export function runnerLabel(runner: Runner): string {
  return runner.command.trim() || 'empty command';
}

export function canSaveRunners(runners: readonly Runner[]): boolean {
  return runners.length > 0 && runners.every((runner) => runner.command.trim() !== '') && !hasWaitCycle(runners);
}
