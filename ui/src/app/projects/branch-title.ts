// The Branch column's title: the branch and what git reports about it.
import { Project } from '../workspaces/workspace.model';

export function branchTitle(project: Pick<Project, 'git_branch' | 'git'>): string {
  const branch = project.git_branch || '-';
  const git = project.git;
  if (!git) return branch;
  const notes = [
    ...(git.dirty ? ['uncommitted changes'] : []),
    ...(git.ahead > 0 ? [`${git.ahead} ahead`] : []),
    ...(git.behind > 0 ? [`${git.behind} behind`] : []),
  ];
  return notes.length === 0 ? branch : `${branch} \u00b7 ${notes.join(', ')}`;
}
