import { ChangeDetectionStrategy, Component, ErrorHandler, OnInit, computed, inject, signal, viewChild } from '@angular/core';
import { ModalStack } from '../core/dialogs/modal-stack';
import { EditorLauncher } from '../core/editor/open-in-editor';
import { DESKTOP_HOST } from '../core/host/host-bridge';
import { IconComponent } from '../core/icons/icon.component';
import { EnvironmentDialogComponent } from '../environment/environment-dialog.component';
import { NoticeService } from '../core/notices/notice.service';
import { EditorService } from '../core/settings/editor.service';
import { ThemeService } from '../core/settings/theme.service';
import { CommandPaletteComponent } from '../palette/command-palette.component';
import { PaletteCommand, PaletteContext, buildPaletteCommands } from '../palette/palette-commands';
import { ProjectSectionComponent } from '../projects/project-section.component';
import { PortBookService } from '../runs/port-book.service';
import { PtyService } from '../runs/pty.service';
import { RunStateService } from '../runs/run-state.service';
import { TerminalTabsService } from '../runs/terminal-tabs.service';
import { PortsDialogComponent } from '../runs/ports-dialog.component';
import { projectRunId, preferredPort } from '../runs/runner-rules';
import { sessionBelongsTo } from '../runs/session-ids';
import { TerminalListComponent } from '../runs/terminal-list.component';
import { ScanSummaryComponent } from '../workspaces/scan-summary.component';
import { WelcomeComponent } from '../workspaces/welcome.component';
import { WorkspaceEditorComponent } from '../workspaces/workspace-editor.component';
import { WorkspaceRowComponent } from '../workspaces/workspace-row.component';
import { WorkspaceService } from '../workspaces/workspace.service';
import { Project, Workspace } from '../workspaces/workspace.model';
import { SettingsDialogComponent } from './settings-dialog.component';
import { TopbarComponent } from './topbar.component';

/** How long a window focus waits for its twin before the git state is read. */
const FOCUS_READ_DELAY_MS = 100;

/** Sample projects the preview shows as running. */
const PREVIEW_RUNNING: readonly string[] = ['web-console', 'billing-api'];

function modifierOnly(event: KeyboardEvent): boolean {
  return (event.ctrlKey || event.metaKey) && !event.altKey && !event.shiftKey;
}

@Component({
  selector: 'app-shell',
  imports: [
    IconComponent,
    TopbarComponent,
    SettingsDialogComponent,
    WorkspaceRowComponent,
    WorkspaceEditorComponent,
    WelcomeComponent,
    ScanSummaryComponent,
    ProjectSectionComponent,
    TerminalListComponent,
    PortsDialogComponent,
    EnvironmentDialogComponent,
    CommandPaletteComponent,
  ],
  changeDetection: ChangeDetectionStrategy.OnPush,
  host: { '(document:keydown)': 'onFindShortcut($event)', '(window:focus)': 'onWindowFocus($event)' },
  template: `
    <div class="app-canvas">
      <div class="shell">
        <app-topbar [showTerminal]="workspaceHasTerminals() && terminalTabs.terminalMinimized()"
          (palette)="togglePalette()" (ports)="openPorts()" (terminal)="terminalTabs.showTerminal()" (settings)="settingsOpen.set(true)" />
        @for (notice of notices.notices(); track notice.id) {
          <div class="notice" role="alert">
            <app-icon name="circle-alert" [size]="16" />
            <span class="notice-text">{{ notice.text }}</span>
            <button type="button" class="icon-btn icon-btn-small" aria-label="Dismiss" (click)="notices.dismiss(notice.id)">
              <app-icon name="x" [size]="14" />
            </button>
          </div>
        }
        <div class="shell-content">
          <app-workspace-row (selected)="onWorkspaceSelected()" (edit)="editing.set($event)" />
          @if (activeWorkspace(); as workspace) {
            <app-project-section [workspace]="workspace" (environment)="envProject.set($event)" />
          } @else if (loaded()) {
            <app-welcome (importFolder)="importFolder()" (importCodeWorkspace)="importCodeWorkspace()"
              (createWorkspace)="createWorkspace()" />
          }
        </div>
        @if (workspaceHasTerminals()) {
          <app-terminal-list class="terminal-dock" [class.is-minimized]="terminalTabs.terminalMinimized()" />
        }
      </div>
    </div>
    @if (envProject(); as project) {
      <app-environment-dialog [project]="project" (closed)="envProject.set(null)" />
    }
    @if (portsOpen()) {
      <app-ports-dialog (closed)="portsOpen.set(false)" />
    }
    @if (creatingWorkspace()) {
      <app-workspace-editor [workspace]="null" (closed)="creatingWorkspace.set(false)" />
    }
    @if (lastScan(); as scan) {
      <app-scan-summary [workspace]="scan.workspace" [report]="scan.report" (closed)="workspaces.clearLastScan()" />
    }
    @if (editing(); as workspace) {
      <app-workspace-editor [workspace]="workspace" (closed)="editing.set(null)" />
    }
    @if (settingsOpen()) {
      <app-settings-dialog (closed)="settingsOpen.set(false)" />
    }
    @if (paletteOpen()) {
      <app-command-palette [commands]="paletteCommands()" [context]="paletteContext()" [error]="paletteError()"
        (run)="onPaletteRun($event)" (closed)="closePalette()" />
    }
  `,
})
export class ShellComponent implements OnInit {
  protected readonly workspaces = inject(WorkspaceService);
  protected readonly ports = inject(PortBookService);
  private readonly pty = inject(PtyService);
  private readonly runs = inject(RunStateService);
  protected readonly terminalTabs = inject(TerminalTabsService);
  protected readonly editor = inject(EditorService);
  protected readonly theme = inject(ThemeService);
  protected readonly notices = inject(NoticeService);
  private readonly launcher = inject(EditorLauncher);
  private readonly desktop = inject(DESKTOP_HOST);
  private readonly errors = inject(ErrorHandler);
  private readonly modals = inject(ModalStack);
  private readonly section = viewChild(ProjectSectionComponent);
  private readonly dock = viewChild(TerminalListComponent);

  protected readonly activeWorkspace = this.workspaces.activeWorkspace;
  protected readonly lastScan = this.workspaces.lastScan;
  protected readonly loaded = signal(false);
  readonly portsOpen = signal(false);
  readonly envProject = signal<Project | null>(null);
  readonly editing = signal<Workspace | null>(null);
  readonly creatingWorkspace = signal(false);
  readonly settingsOpen = signal(false);
  readonly paletteOpen = signal(false);
  readonly paletteError = signal<string | null>(null);
  private paletteFocus: HTMLElement | null = null;
  private focusRead: ReturnType<typeof setTimeout> | null = null;

  readonly paletteContext = computed<PaletteContext>(() => ({
    activeWorkspaceId: this.activeWorkspace()?.id ?? null,
    running: (project) => this.runs.isProjectRunning(project),
    port: (project) => this.ports.leaseFor(projectRunId(project))?.port ?? null,
  }));

  readonly paletteCommands = computed(() =>
    buildPaletteCommands(this.workspaces.workspaces(), this.paletteContext()),
  );

  protected readonly workspaceHasTerminals = computed(() => {
    const projects = this.activeWorkspace()?.projects ?? [];
    return this.terminalTabs
      .openTerminalProjectIds()
      .some((session) => projects.some((project) => sessionBelongsTo(session, projectRunId(project))));
  });

  async ngOnInit(): Promise<void> {
    await this.workspaces.loadInitialWorkspaces();
    if (!this.desktop) this.seedPreviewRuns();
    this.loaded.set(true);
    // The back end's runs outlive the page: a reloaded page shows them again.
    if (this.desktop) {
      const projects = this.workspaces.workspaces().flatMap((w) => w.projects);
      this.pty.restoreRuns(projects).catch((reason: unknown) => this.errors.handleError(reason));
    }
  }

  private seedPreviewRuns(): void {
    const projects = this.workspaces.workspaces().flatMap((w) => w.projects);
    const running = PREVIEW_RUNNING.map((id) => projects.find((p) => p.id === id))
      .filter((project): project is Project => !!project)
      .map((project) => ({ project, port: preferredPort(project) }));
    this.runs.seedRunning(running.map(({ project }) => projectRunId(project)));
    this.ports.seedRunning(
      running.map(({ project, port }) => ({
        project_id: projectRunId(project),
        project_name: project.name,
        port,
        preferred: port,
        moved: false,
        listening: true,
        command: project.default_command,
      })),
    );
  }

  /** Back in the window, the user may have switched branches elsewhere (a terminal, another tool). */
  protected onWindowFocus(event: FocusEvent): void {
    // Only the window's own focus comes here, not focus moving inside the page.
    if (event.target !== window || !this.loaded() || this.focusRead !== null) return;
    // The web view tells a window focus twice, a few milliseconds apart: one read serves both.
    this.focusRead = setTimeout(() => {
      this.focusRead = null;
      this.workspaces.refreshActiveGit().catch((reason: unknown) => this.errors.handleError(reason));
    }, FOCUS_READ_DELAY_MS);
  }

  protected onFindShortcut(event: KeyboardEvent): void {
    const key = event.key;
    if ((key === 'k' || key === 'K') && modifierOnly(event)) {
      event.preventDefault();
      this.togglePalette();
    } else if (key === 'Escape') {
      // A drawn dialog takes its own Escape; this one was asked for and is not drawn yet.
      if (this.closeUndrawnDialog()) event.preventDefault();
    } else if ((key === '`' || event.code === 'Backquote') && modifierOnly(event)) {
      // Behind an open dialog the dock and the filter stay put.
      if (this.workspaceHasTerminals() && this.modals.size === 0) {
        event.preventDefault();
        this.terminalTabs.toggleTerminalDock();
      }
    } else if ((key === 'f' || key === 'F') && modifierOnly(event)) {
      event.preventDefault();
      if (this.modals.size > 0) return;
      const target = event.target instanceof Element ? event.target : null;
      const dock = this.dock();
      if (target?.closest('.terminal-dock') && dock) dock.openFind();
      else this.section()?.focusFilter();
    }
  }

  private closeUndrawnDialog(): boolean {
    if (this.paletteOpen()) this.closePalette();
    else if (this.modals.size > 0) return false;
    else if (this.envProject()) this.envProject.set(null);
    else if (this.portsOpen()) this.portsOpen.set(false);
    else if (this.settingsOpen()) this.settingsOpen.set(false);
    else return false;
    return true;
  }

  protected togglePalette(): void {
    if (this.paletteOpen()) this.closePalette();
    else this.openPalette();
  }

  openPalette(): void {
    const focused = document.activeElement;
    this.paletteFocus = focused instanceof HTMLElement ? focused : null;
    this.paletteError.set(null);
    this.paletteOpen.set(true);
  }

  closePalette(): void {
    this.paletteOpen.set(false);
    this.paletteError.set(null);
    this.paletteFocus?.focus();
    this.paletteFocus = null;
  }

  protected onPaletteRun(command: PaletteCommand): void {
    this.runPaletteCommand(command).catch((reason: unknown) => this.errors.handleError(reason));
  }

  async runPaletteCommand(command: PaletteCommand): Promise<void> {
    const project = command.project;
    if (command.kind === 'editor' && project) {
      try {
        await this.launcher.openInEditor(project.path, this.editor.command());
        this.closePalette();
      } catch (reason) {
        this.paletteError.set(typeof reason === 'string' ? reason : 'Could not open the editor');
      }
      return;
    }
    this.closePalette();
    const target = command.workspace;
    if (target && target.id !== this.activeWorkspace()?.id) {
      this.workspaces.selectWorkspace(this.workspaces.workspaces().find((w) => w.id === target.id) ?? target);
      this.section()?.reset();
    }
    switch (command.kind) {
      case 'start':
        if (project) await this.pty.startProject(project);
        break;
      case 'stop':
        if (project) await this.pty.stopProject(project);
        break;
      case 'restart':
        if (project) await this.pty.restartProject(project);
        break;
      case 'terminal':
        if (project) this.pty.openProjectShell(project);
        break;
      case 'environment':
        if (project) this.envProject.set(project);
        break;
      case 'copy-port':
        if (command.port !== undefined) await navigator.clipboard.writeText(String(command.port));
        break;
      case 'branches':
        this.section()?.openSwitch(command.workspace?.id);
        break;
      case 'ports':
        await this.openPorts();
        break;
      case 'settings':
        this.settingsOpen.set(true);
        break;
      case 'doc':
        if (project && command.doc) this.section()?.openDoc(project, command.doc);
        break;
      case 'workspace':
      case 'editor':
        break;
    }
  }

  async openPorts(): Promise<void> {
    await this.ports.refresh();
    this.portsOpen.set(true);
  }

  protected importFolder(): void {
    this.workspaces.createWorkspaceFromFolder().catch((reason: unknown) => this.errors.handleError(reason));
  }

  protected importCodeWorkspace(): void {
    this.workspaces.createWorkspaceFromCodeWorkspace().catch((reason: unknown) => this.errors.handleError(reason));
  }

  protected createWorkspace(): void {
    this.creatingWorkspace.set(true);
  }

  protected onWorkspaceSelected(): void {
    this.section()?.reset();
  }
}
