import { TestBed } from '@angular/core/testing';
import { project } from '../../testing/projects';
import { ScriptedHostBridge, ScriptedHandler } from '../../testing/scripted-host-bridge';
import { HostBridge } from '../core/host/host-bridge';
import { provideIcons } from '../core/icons/icons';
import { EnvFile } from './env-rules';
import { EnvironmentDialogComponent } from './environment-dialog.component';

const dotenv: EnvFile = { path: '.env', format: 'dotenv', label: '.env', variables: [{ key: 'PORT', value: '3000' }] };
const broken: EnvFile = { path: 'env.json', format: 'json', label: 'Dart define', variables: [], error: 'expected value at line 1 column 1' };

async function open(script: Record<string, ScriptedHandler>) {
  const bridge = new ScriptedHostBridge(script);
  TestBed.configureTestingModule({ providers: [{ provide: HostBridge, useValue: bridge }, provideIcons()] });
  const fixture = TestBed.createComponent(EnvironmentDialogComponent);
  fixture.componentRef.setInput('project', project({ id: 'mobile', project_type: 'Flutter' }));
  // Back-end answers are plain promises that Angular does not wait for.
  const settle = async () => {
    await new Promise((resolve) => setTimeout(resolve));
    await fixture.whenStable();
  };
  await settle();
  const root = fixture.nativeElement as HTMLElement;
  const text = () => root.textContent ?? '';
  const field = (label: string) => root.querySelector<HTMLInputElement>(`input[aria-label="${label}"]`)!;
  const button = (name: string, within: ParentNode = root) =>
    [...within.querySelectorAll('button')].find((b) => b.textContent?.trim() === name)!;
  const type = async (label: string, value: string) => {
    field(label).value = value;
    field(label).dispatchEvent(new Event('input'));
    await settle();
  };
  const click = async (element: HTMLElement) => {
    element.click();
    await settle();
  };
  return { bridge, root, text, field, button, type, click };
}

describe('EnvironmentDialogComponent', () => {
  it('shows a failed listing with the suggestions of the kind', async () => {
    const { text, root } = await open({ list_project_env: () => Promise.reject('Unknown project type') });
    expect(root.querySelector('[role="alert"]')?.textContent).toBe('Could not read environment files');
    expect(text()).toContain('No environment files yet.');
    expect([...root.querySelectorAll('.env-slots button')].map((b) => b.textContent?.trim())).toEqual([
      'Add .env',
      'Add Dart define',
    ]);
  });

  it('shows a file that could not be parsed without a new-variable row', async () => {
    const { text, field } = await open({ list_project_env: () => [dotenv, broken] });
    expect(text()).toContain('expected value at line 1 column 1');
    expect(text()).toContain('Passed with --dart-define-from-file.');
    expect(field('New variable in .env')).not.toBeNull();
    expect(field('New variable in Dart define')).toBeNull();
  });

  it('keeps the draft when the back end refuses a save and names the failed delete', async () => {
    const { root, field, button, type, click, bridge } = await open({
      list_project_env: () => [dotenv],
      save_project_env: () => Promise.reject('Parse error'),
      delete_project_env: () => Promise.reject('Variable not found'),
    });
    const save = button('Save');
    expect(save.disabled).toBe(true);
    await type('PORT value', '3100');
    expect(save.disabled).toBe(false);
    await click(save);
    expect(root.querySelector('[role="alert"]')?.textContent).toBe('Could not save the variable');
    expect(field('PORT value').value).toBe('3100');
    expect(save.disabled).toBe(false);
    await click(button('Delete'));
    expect(root.querySelector('[role="alert"]')?.textContent).toBe('Could not delete the variable');
    expect(bridge.callsOf('save_project_env')).toEqual([
      { path: '/w/mobile', projectType: 'Flutter', file: '.env', key: 'PORT', value: '3100' },
    ]);
  });

  it('creates a suggested file with its first variable and stops offering it', async () => {
    const created: EnvFile = { path: 'env.json', format: 'json', label: 'Dart define', variables: [{ key: 'API', value: 'x' }] };
    const { root, text, button, type, click } = await open({
      list_project_env: () => [dotenv],
      save_project_env: () => created,
    });
    await click(button('Add Dart define'));
    expect(root.querySelector('.env-slots')).toBeNull();
    await type('New variable name', 'API');
    await type('New variable value', 'x');
    await click(button('Add', root.querySelector('section[aria-label="Dart define"]')!));
    expect([...root.querySelectorAll('.env-file-head code')].map((c) => c.textContent)).toEqual(['.env', 'env.json']);
    expect(root.querySelector('input[aria-label="New variable name"]')).toBeNull();
    expect(text()).not.toContain('Add Dart define');
  });
});

describe('EnvironmentDialogComponent handed another project', () => {
  it('starts over with the new project and drops the late listing of the first', async () => {
    const lists: Record<string, EnvFile[]> = { '/w/a': [dotenv], '/w/b': [broken] };
    let releaseFirst!: () => void;
    const firstHeld = new Promise<void>((resolve) => (releaseFirst = resolve));
    const bridge = new ScriptedHostBridge({
      list_project_env: async (args) => {
        if (args['path'] === '/w/a') await firstHeld;
        return lists[String(args['path'])];
      },
    });
    TestBed.configureTestingModule({ providers: [{ provide: HostBridge, useValue: bridge }, provideIcons()] });
    const fixture = TestBed.createComponent(EnvironmentDialogComponent);
    fixture.componentRef.setInput('project', project({ id: 'a', project_type: 'Flutter' }));
    await fixture.whenStable();
    fixture.componentRef.setInput('project', project({ id: 'b', project_type: 'Flutter' }));
    await fixture.whenStable();
    await new Promise((resolve) => setTimeout(resolve));
    releaseFirst();
    await new Promise((resolve) => setTimeout(resolve));
    await fixture.whenStable();
    const root = fixture.nativeElement as HTMLElement;
    expect(root.querySelector('.env-project')?.textContent).toBe('b');
    expect([...root.querySelectorAll('.env-file-head code')].map((c) => c.textContent)).toEqual(['env.json']);
    expect(bridge.callsOf('list_project_env').map((args) => args['path'])).toEqual(['/w/a', '/w/b']);
  });
});
