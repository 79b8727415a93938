import { TestBed } from '@angular/core/testing';
import { project } from '../../testing/projects';
import { ScriptedHostBridge } from '../../testing/scripted-host-bridge';
import { HostBridge } from '../core/host/host-bridge';
import { EnvFile } from './env-rules';
import { EnvironmentService } from './environment.service';

const reply: EnvFile = { path: '.env', format: 'dotenv', label: '.env', variables: [{ key: 'A', value: ' 1 ' }] };

function setup() {
  const bridge = new ScriptedHostBridge({
    list_project_env: () => [reply],
    save_project_env: () => reply,
    delete_project_env: () => ({ ...reply, variables: [] }),
  });
  TestBed.configureTestingModule({ providers: [{ provide: HostBridge, useValue: bridge }] });
  return { service: TestBed.inject(EnvironmentService), bridge };
}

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

  it('refuses a bad variable without calling the back end', async () => {
    const { service, bridge } = setup();
    await expect(service.save(app, '.env', 'dotenv', '   ', 'x')).rejects.toThrow(new Error('Invalid variable name'));
    await expect(service.save(app, 'env.json', 'json', 'k', 'a\r\nb')).rejects.toThrow(
      new Error('Value cannot contain line breaks'),
    );
    expect(bridge.calls).toEqual([]);
  });
});
