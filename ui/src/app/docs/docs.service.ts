import { Injectable, inject } from '@angular/core';
import { HostBridge } from '../core/host/host-bridge';
import { RunStateService } from '../runs/run-state.service';
import { SessionLogService } from '../runs/session-log.service';
import { projectRunId } from '../runs/runner-rules';
import { Project } from '../workspaces/workspace.model';
import { DocTab, swaggerUrlFor } from './doc-rules';

export type DocWindowKind = 'storybook' | 'swagger';

/** A document as the back end read it: the text, and whether the file goes on past it. */
export interface ProjectDoc {
  text: string;
  truncated: boolean;
}

/** A project's documents and documentation windows, through the back end. */
@Injectable({ providedIn: 'root' })
export class DocsService {
  private readonly bridge = inject(HostBridge);
  private readonly runs = inject(RunStateService);
  private readonly logs = inject(SessionLogService);

  read(project: Project, kind: DocTab): Promise<ProjectDoc> {
    return this.bridge.invoke<ProjectDoc>('read_project_doc', { path: project.path, kind });
  }

  /**
   * The HTML of a Markdown text, in GitHub's flavour; made by the back end, not
   * yet sanitised. Null when the back end gave up because it took too long.
   */
  renderMarkdown(text: string): Promise<string | null> {
    return this.bridge.invoke<string | null>('render_markdown', { text });
  }

  swaggerUrl(project: Project): string | null {
    return swaggerUrlFor(project, this.terminalLog(projectRunId(project)));
  }

  /** Starts the project's Storybook unless it runs already; resolves to its address. */
  async openStorybook(project: Project): Promise<string> {
    const { storybook, storybook_command, storybook_port } = project.docs;
    if (!storybook || !storybook_command) throw new Error('Storybook was not detected');
    return this.bridge.invoke<string>('open_storybook', {
      projectId: project.id,
      path: project.path,
      command: storybook_command,
      port: storybook_port ?? 6006,
    });
  }

  async openSwagger(project: Project): Promise<string> {
    const url = this.swaggerUrl(project);
    if (url === null) throw new Error('Swagger was not detected');
    if (!this.runs.isProjectRunning(project)) throw new Error('Start the project to open Swagger');
    return url;
  }

  async openInWindow(projectId: string, title: string, url: string, kind: DocWindowKind): Promise<void> {
    await this.bridge.invoke('open_doc_window', { projectId, title, url, kind });
  }

  /** The terminal output kept under the project's own session id. */
  private terminalLog(projectId: string): string | null {
    return this.logs.logLength(projectId) > 0 ? this.logs.logText(projectId) : null;
  }
}
