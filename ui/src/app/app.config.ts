import { ApplicationConfig } from '@angular/core';
import { provideRouter } from '@angular/router';
import { provideErrorLogging } from './core/errors/logging-error-handler';
import { provideHostBridge } from './core/host/provide-host';
import { provideIcons } from './core/icons/icons';
import { routes } from './app.routes';
import { provideEarlyWorkspaceRead } from './workspaces/workspace-store.service';

export const appConfig: ApplicationConfig = {
  providers: [provideErrorLogging(), provideRouter(routes), provideIcons(), provideHostBridge(), provideEarlyWorkspaceRead()],
};
