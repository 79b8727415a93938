import { project } from '../../../testing/projects';
import { SystemInfo } from '../system/system-info';
import { diagnosticsReport } from './support.service';
import { Workspace } from '../../workspaces/workspace.model';

const info: SystemInfo = {
  app_version: '1.0.2',
  built_at: 1791223693,
  os: 'linux',
  os_version: 'Debian GNU/Linux 12 (bookworm)',
  arch: 'x86_64',
  home: '/home/ana',
  zsh: '/usr/bin/zsh',
  oh_my_zsh: true,
  starship: false,
  bash_version: '5.2.15',
};

describe('diagnosticsReport', () => {
  it('writes one line per fact and hides the home folder and e-mail addresses', () => {
    const workspaces = [
      { projects: [project({ id: 'a', project_type: 'Rust' }), project({ id: 'b' }), project({ id: 'c' })] },
    ] as Workspace[];
    const text = diagnosticsReport({
      info,
      workspaces,
      running: 1,
      errors: [{ at: '2026-01-01T00:00:00.000Z', message: 'cannot open /home/ana/x for ana@example.org' }],
    });
    expect(text.split('\n')).toEqual([
      'Quelto diagnostics',
      'App: 1.0.2 (built 2026-10-05)',
      'System: linux Debian GNU/Linux 12 (bookworm) (x86_64)',
      'Shell: zsh (/usr/bin/zsh), Oh My Zsh: yes, Starship: no',
      'Workspaces: 1',
      'Projects: 3 (Node 2, Rust 1)',
      'Running projects: 1',
      'Recent errors (1, newest last):',
      '2026-01-01T00:00:00.000Z cannot open ~/x for [email]',
    ]);
  });

  it('falls back to bash and leaves out an unknown system version', () => {
    const text = diagnosticsReport({
      info: { ...info, zsh: null, bash_version: null, os_version: null, home: '/' },
      workspaces: [],
      running: 0,
      errors: [],
    });
    expect(text).toContain('System: linux (x86_64)');
    expect(text).toContain('Shell: bash unknown');
    expect(text).toContain('Recent errors: none');
  });
});
