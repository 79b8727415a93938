import { HostBridge } from '../host/host-bridge';
import { SystemInfo } from '../system/system-info';
import { PREVIEW_DOC_HANDLERS } from './preview-docs';
import { PreviewEnvironment } from './preview-environment';
import { PreviewGit } from './preview-git';
import {
  SAMPLE_CODE_WORKSPACE,
  SAMPLE_ROOT,
  sampleCodeWorkspaceImport,
  sampleInspectedProject,
  sampleScan,
} from './samples';

type Args = Record<string, unknown>;
type Handler = (args: Args) => unknown;

/**
 * The host as the plain browser sees it: sample answers computed in memory,
 * nothing saved, nothing sent anywhere. Later features add their commands to
 * `handlers`.
 */
export class PreviewHostBridge extends HostBridge {
  private readonly stores = new Map<string, Map<string, unknown>>();
  private readonly environment = new PreviewEnvironment();

  protected readonly handlers = new Map<string, Handler>([
    ['system_info', () => previewSystemInfo()],
    ...new PreviewGit().handlers(),
    ['scan_folder', (args) => sampleScan(String(args['path']))],
    ['import_code_workspace', () => sampleCodeWorkspaceImport()],
    ['inspect_project', (args) => sampleInspectedProject(String(args['path']))],
    [
      'open_in_editor',
      (args) => {
        console.log(`Open in editor: ${String(args['command'])} ${String(args['path'])}`);
        return null;
      },
    ],
    // The import pickers "choose" the sample folder and file.
    ['plugin:dialog|open', (args) => (args['directory'] ? SAMPLE_ROOT : SAMPLE_CODE_WORKSPACE)],
    ['plugin:store|load', (args) => (this.store(args), null)],
    ['plugin:store|get', (args) => this.store(args).get(String(args['key'])) ?? null],
    ['plugin:store|set', (args) => (this.store(args).set(String(args['key']), args['value']), null)],
    ['plugin:store|save', () => null],
    ...this.environment.handlers,
    ...PREVIEW_DOC_HANDLERS,
    [
      'plugin:opener|open_url',
      (args) => {
        window.open(String(args['url']), '_blank', 'noopener,noreferrer');
        return null;
      },
    ],
  ]);

  override async invoke<T>(cmd: string, args: object = {}): Promise<T> {
    const handler = this.handlers.get(cmd);
    if (!handler) throw `Command ${cmd} not found`;
    return (await handler(args as Args)) as T;
  }

  override listen(): () => void {
    return () => undefined;
  }

  private store(args: Args): Map<string, unknown> {
    const path = String(args['path']);
    let store = this.stores.get(path);
    if (!store) this.stores.set(path, (store = new Map()));
    return store;
  }
}

export function previewSystemInfo(): SystemInfo {
  return {
    app_version: 'preview',
    built_at: Math.floor(Date.now() / 1000),
    os: 'browser',
    os_version: navigator.userAgent,
    arch: 'n/a',
    home: null,
    zsh: null,
    oh_my_zsh: false,
    starship: false,
    bash_version: null,
  };
}
