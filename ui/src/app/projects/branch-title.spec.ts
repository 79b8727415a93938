import { GitStatus } from '../workspaces/workspace.model';
import { branchTitle } from './branch-title';

const git = (dirty: boolean, ahead: number, behind: number): GitStatus => ({ dirty, ahead, behind });

describe('branchTitle', () => {
  it.each<[string, string | null | undefined, GitStatus | null, string]>([
    ['no branch and no git state', null, null, '-'],
    ['an absent branch', undefined, git(false, 0, 0), '-'],
    ['a clean project', 'main', git(false, 0, 0), 'main'],
    ['dirty and two ahead', 'main', git(true, 2, 0), 'main \u00b7 uncommitted changes, 2 ahead'],
    ['ahead and behind', 'dev', git(false, 1, 3), 'dev \u00b7 1 ahead, 3 behind'],
  ])('%s', (_, branch, status, title) => expect(branchTitle({ git_branch: branch, git: status })).toBe(title));
});
