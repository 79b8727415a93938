import { Injectable, inject } from '@angular/core';
import { HostBridge } from '../core/host/host-bridge';
import { ProjectType } from '../workspaces/workspace.model';
import { EnvFile } from './env-rules';

/** The back end's environment-file commands. */
@Injectable({ providedIn: 'root' })
export class EnvironmentAdapter {
  private readonly bridge = inject(HostBridge);

  list(path: string, projectType: ProjectType): Promise<EnvFile[]> {
    return this.bridge.invoke<EnvFile[]>('list_project_env', { path, projectType });
  }

  save(path: string, projectType: ProjectType, file: string, key: string, value: string): Promise<EnvFile> {
    return this.bridge.invoke<EnvFile>('save_project_env', { path, projectType, file, key, value });
  }

  remove(path: string, projectType: ProjectType, file: string, key: string): Promise<EnvFile> {
    return this.bridge.invoke<EnvFile>('delete_project_env', { path, projectType, file, key });
  }
}
