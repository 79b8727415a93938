import { Injectable, inject } from '@angular/core';
import { ErrorLogEntry, ErrorLogService } from '../errors/error-log.service';
import { SystemInfo, SystemInfoAdapter } from '../system/system-info';
import { RunStateService } from '../../runs/run-state.service';
import { projectRunId } from '../../runs/runner-rules';
import { WorkspaceService } from '../../workspaces/workspace.service';
import { Workspace } from '../../workspaces/workspace.model';

export interface DiagnosticsInput {
  info: SystemInfo;
  workspaces: readonly Workspace[];
  running: number;
  errors: readonly ErrorLogEntry[];
}

function shellLine(info: SystemInfo): string {
  if (info.zsh) {
    const yesNo = (value: boolean) => (value ? 'yes' : 'no');
    return `Shell: zsh (${info.zsh}), Oh My Zsh: ${yesNo(info.oh_my_zsh)}, Starship: ${yesNo(info.starship)}`;
  }
  return `Shell: bash ${info.bash_version ?? 'unknown'}`;
}

/** The plain-text diagnostics report, with the home folder and e-mail addresses hidden. */
export function diagnosticsReport({ info, workspaces, running, errors }: DiagnosticsInput): string {
  const built = new Date(info.built_at * 1000).toISOString().slice(0, 10);
  const projects = workspaces.flatMap((w) => w.projects);
  const kinds = new Map<string, number>();
  for (const p of projects) kinds.set(p.project_type, (kinds.get(p.project_type) ?? 0) + 1);
  const perKind = [...kinds].sort(([a], [b]) => (a < b ? -1 : a > b ? 1 : 0)).map(([k, n]) => `${k} ${n}`);
  const lines = [
    'Quelto diagnostics',
    `App: ${info.app_version} (built ${built})`,
    `System: ${info.os}${info.os_version ? ` ${info.os_version}` : ''} (${info.arch})`,
    shellLine(info),
    `Workspaces: ${workspaces.length}`,
    `Projects: ${projects.length}${perKind.length ? ` (${perKind.join(', ')})` : ''}`,
    `Running projects: ${running}`,
  ];
  if (errors.length === 0) lines.push('Recent errors: none');
  else {
    lines.push(`Recent errors (${errors.length}, newest last):`);
    for (const entry of errors) lines.push(`${entry.at} ${entry.message}`);
  }
  let text = lines.join('\n');
  if (info.home && info.home.length > 1) text = text.split(info.home).join('~');
  return text.replace(/[^\s@]+@[^\s@]+\.[^\s@]+/g, '[email]');
}

@Injectable({ providedIn: 'root' })
export class SupportService {
  private readonly systemInfo = inject(SystemInfoAdapter);
  private readonly workspaces = inject(WorkspaceService);
  private readonly runs = inject(RunStateService);
  private readonly errorLog = inject(ErrorLogService);

  async report(): Promise<string> {
    const info = await this.systemInfo.systemInfo();
    const workspaces = this.workspaces.workspaces();
    // The same folder in two workspaces is one run.
    const running = new Set(
      workspaces.flatMap((w) => w.projects).filter((p) => this.runs.isProjectRunning(p)).map((p) => projectRunId(p)),
    ).size;
    return diagnosticsReport({ info, workspaces, running, errors: this.errorLog.entries() });
  }
}
