import { Provider } from '@angular/core';
import { PreviewHostBridge } from '../preview/preview-host-bridge';
import { DESKTOP_HOST, DesktopHostBridge, HostBridge } from './host-bridge';

/** The desktop form of the bridge inside the host, the preview form anywhere else. */
export function provideHostBridge(): Provider {
  return {
    provide: HostBridge,
    useFactory: (desktop: boolean) =>
      desktop && window.__QUELTO__ ? new DesktopHostBridge(window.__QUELTO__) : new PreviewHostBridge(),
    deps: [DESKTOP_HOST],
  };
}
