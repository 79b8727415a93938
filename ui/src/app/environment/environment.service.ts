import { ErrorHandler, Injectable, inject } from '@angular/core';
import { Project } from '../workspaces/workspace.model';
import { WorkspaceService } from '../workspaces/workspace.service';
import { EnvFile, EnvFormat, envVariableError } from './env-rules';
import { EnvironmentAdapter } from './environment.adapter';

/** Lists a project's environment files and edits one variable at a time. */
@Injectable({ providedIn: 'root' })
export class EnvironmentService {
  private readonly adapter = inject(EnvironmentAdapter);
  private readonly workspaces = inject(WorkspaceService);
  private readonly errors = inject(ErrorHandler);

  list(project: Project): Promise<EnvFile[]> {
    return this.adapter.list(project.path, project.project_type);
  }

  /** Checks the variable here first, so a bad name never reaches the file. */
  async save(project: Project, file: string, format: EnvFormat, key: string, value: string): Promise<EnvFile> {
    const name = key.trim();
    const problem = envVariableError(format, name, value);
    if (problem) throw new Error(problem);
    return this.writing(project, file, () => this.adapter.save(project.path, project.project_type, file, name, value));
  }

  remove(project: Project, file: string, key: string): Promise<EnvFile> {
    return this.writing(project, file, () => this.adapter.remove(project.path, project.project_type, file, key));
  }

  /** A file written or made changes what git sees: the project's git state is read again. */
  private async writing(project: Project, file: string, write: () => Promise<EnvFile>): Promise<EnvFile> {
    const written = await write();
    const folder = project.path.endsWith('/') ? project.path : `${project.path}/`;
    this.workspaces.refreshGitAfterWrite(folder + file).catch((reason: unknown) => this.errors.handleError(reason));
    return written;
  }
}
