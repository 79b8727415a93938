import { TestBed } from '@angular/core/testing';
import { project } from '../../testing/projects';
import { ScriptedHostBridge } from '../../testing/scripted-host-bridge';
import { DESKTOP_HOST, HostBridge } from '../core/host/host-bridge';
import { Workspace } from '../workspaces/workspace.model';
import { WorkspaceService } from '../workspaces/workspace.service';
import { EnvFile } from './env-rules';
import { EnvironmentService } from './environment.service';

const reply: EnvFile = { path: '.env', format: 'dotenv', label: '.env', variables: [{ key: 'A', value: ' 1 ' }] };

function setup(desktop = false) {
  const bridge = new ScriptedHostBridge({
    list_project_env: () => [reply],
    save_project_env: () => reply,
    delete_project_env: () => ({ ...reply, variables: [] }),
  });
  TestBed.configureTestingModule({
    providers: [
      { provide: HostBridge, useValue: bridge },
      { provide: DESKTOP_HOST, useValue: desktop },
    ],
  });
  return { service: TestBed.inject(EnvironmentService), bridge, workspaces: TestBed.inject(WorkspaceService) };
}

const workspace = (id: string, projects: Workspace['projects']): Workspace => ({
  id,
  name: id,
  rootPath: '',
  projects,
  createdAt: '2025-01-01T00:00:00.000Z',
  icon: { kind: 'lucide', name: 'box' },
});

describe('EnvironmentService', () => {
  const app = project({ id: 'app', project_type: 'Flutter' });

  it('passes the project folder and kind with every call', async () => {
    const { service, bridge } = setup();
    expect(await service.list(app)).toEqual([reply]);
    expect(await service.save(app, '.env', 'dotenv', '  A ', ' 1 ')).toEqual(reply);
    expect((await service.remove(app, '.env', ' A')).variables).toEqual([]);
    expect(bridge.calls).toEqual([
      { cmd: 'list_project_env', args: { path: '/w/app', projectType: 'Flutter' } },
      { cmd: 'save_project_env', args: { path: '/w/app', projectType: 'Flutter', file: '.env', key: 'A', value: ' 1 ' } },
      { cmd: 'delete_project_env', args: { path: '/w/app', projectType: 'Flutter', file: '.env', key: ' A' } },
    ]);
  });

  it("reads the git state again of every project holding the file it wrote, in every workspace", async () => {
    const { service, bridge, workspaces } = setup(true);
    const nested = project({ id: 'web', path: '/w/app/web' });
    const root = project({ id: 'root', path: '/w' });
    const sibling = project({ id: 'app-2', path: '/w/app-2' });
    await workspaces.commit([workspace('a', [app, nested, root, sibling]), workspace('b', [app])], 'a');
    bridge.on('read_project_git', () => ({ branch: 'main', status: { dirty: true, ahead: 0, behind: 0 } }));
    const dirty = () => workspaces.workspaces().map((w) => w.projects.map((p) => p.git?.dirty));

    for (const write of [() => service.save(app, '.env', 'dotenv', 'A', '1'), () => service.remove(app, '.env', 'A')]) {
      bridge.calls.length = 0;
      await write();
      await vi.waitFor(() => expect(dirty()).toEqual([[true, false, true, false], [true]]));
      expect(bridge.callsOf('read_project_git').map((args) => args['path']).sort()).toEqual(['/w', '/w/app', '/w/app']);
      await workspaces.commit([workspace('a', [app, nested, root, sibling]), workspace('b', [app])], 'a');
    }
    // Refused before it is sent: nothing was written, nothing is read.
    bridge.calls.length = 0;
    await expect(service.save(app, '.env', 'dotenv', '1A', 'x')).rejects.toThrow();
    bridge.on('save_project_env', () => Promise.reject('Cannot write .env'));
    await expect(service.save(app, '.env', 'dotenv', 'A', 'x')).rejects.toBe('Cannot write .env');
    expect(bridge.callsOf('read_project_git')).toEqual([]);
  });

  it('refuses a bad variable without calling the back end', async () => {
    const { service, bridge } = setup();
    await expect(service.save(app, '.env', 'dotenv', '   ', 'x')).rejects.toThrow(new Error('Invalid variable name'));
    await expect(service.save(app, 'env.json', 'json', 'k', 'a\r\nb')).rejects.toThrow(
      new Error('Value cannot contain line breaks'),
    );
    expect(bridge.calls).toEqual([]);
  });
});
