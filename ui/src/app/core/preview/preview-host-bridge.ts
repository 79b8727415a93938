import { HostBridge } from '../host/host-bridge';
import { SystemInfo } from '../system/system-info';

type Handler = (args: Record<string, unknown>) => unknown;

/**
 * The host as the plain browser sees it: sample answers computed in memory,
 * nothing saved, nothing sent anywhere.
 */
export class PreviewHostBridge extends HostBridge {
  private readonly handlers = new Map<string, Handler>([['system_info', () => previewSystemInfo()]]);

  override async invoke<T>(cmd: string, args: object = {}): Promise<T> {
    const handler = this.handlers.get(cmd);
    if (!handler) throw `Command ${cmd} not found`;
    return (await handler(args as Record<string, unknown>)) as T;
  }

  override listen(): () => void {
    return () => undefined;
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
