import {
  AfterViewInit,
  ChangeDetectionStrategy,
  Component,
  ElementRef,
  Injector,
  afterNextRender,
  computed,
  inject,
  input,
  output,
  signal,
  viewChild,
} from '@angular/core';
import { ModalDirective } from '../core/dialogs/modal.directive';
import { IconComponent } from '../core/icons/icon.component';
import { BRANCH_SELECTION_KEY_PREFIX, localSettings } from '../core/settings/local-settings';
import { RunStateService } from '../runs/run-state.service';
import { Workspace } from '../workspaces/workspace.model';
import {
  BranchGroup,
  Tone,
  alignSelection,
  canSwitch,
  groupBranch,
  groupByRepository,
  isNeedsBase,
  parseSelection,
  planText,
  planTone,
  reportText,
  reportTone,
  sharedBaseCandidates,
  sortedUnique,
  switchButtonText,
  defaultBase,
} from './branch-rules';
import { BranchService } from './branch.service';
import { BranchList } from './git.adapter';

/** Checks out one branch across the selected projects of a workspace, repository by repository. */
@Component({
  selector: 'app-branch-switch-dialog',
  imports: [ModalDirective, IconComponent],
  changeDetection: ChangeDetectionStrategy.OnPush,
  template: `
    <dialog class="backdrop" appModal (click)="close()" (closeRequest)="close()">
      <div
        #box
        class="dialog branch-dialog"
        role="dialog"
        aria-modal="true"
        aria-labelledby="branch-title"
        tabindex="-1"
        (click)="$event.stopPropagation()"
      >
        <div class="dialog-head">
          <h2 id="branch-title">Switch branch</h2>
          <button
            type="button"
            class="icon-btn"
            aria-label="Close"
            [disabled]="applying()"
            (click)="close()"
          >
            <app-icon name="x" />
          </button>
        </div>
        <!-- One scroll area between the head and the actions, which stay in view. -->
        <div class="dialog-scroll">
        <p class="dialog-text">
          Check out one branch across the selected projects. Uncommitted changes are skipped.
        </p>
        <label class="field">
          <span class="field-label">Branch</span>
          <input
            #branchField
            class="input"
            type="text"
            placeholder="feature/billing"
            autocomplete="off"
            spellcheck="false"
            list="branch-suggestions"
            [value]="branch()"
            [disabled]="applying()"
            (input)="editBranch($any($event.target).value)"
          />
          <datalist id="branch-suggestions">
            @for (name of suggestions(); track name) {
              <option [value]="name"></option>
            }
          </datalist>
        </label>
        <div class="branch-select-tools">
          <button type="button" class="btn btn-quiet" [disabled]="applying()" (click)="selectAll()">
            All
          </button>
          <button
            type="button"
            class="btn btn-quiet"
            [disabled]="applying()"
            (click)="selectNone()"
          >
            None
          </button>
          @if (loading()) {
            <span class="branch-note">Reading branches…</span>
          }
        </div>
        <ul class="branch-groups">
          @for (group of groups(); track group.key) {
            <li class="branch-group">
              <label class="branch-group-check">
                <input
                  type="checkbox"
                  [checked]="isGroupSelected(group)"
                  [disabled]="applying()"
                  (change)="toggleGroup(group, $any($event.target).checked)"
                />
                <span class="branch-names" [title]="names(group)">{{ names(group) }}</span>
              </label>
              @if (group.projects.length > 1) {
                <span class="branch-shared">One repository</span>
              }
              <span class="branch-current" [title]="currentBranch(group)"
                ><app-icon name="git-branch" [size]="13" /><span class="branch-current-name">{{
                  currentBranch(group)
                }}</span></span
              >
              @if (isDirty(group)) {
                <span class="git-dot" title="Uncommitted changes"></span>
              }
            </li>
          }
        </ul>
        <div class="dialog-actions">
          <button type="button" class="btn" [disabled]="!canPreview()" (click)="preview()">
            {{ previewing() ? 'Previewing…' : 'Preview' }}
          </button>
        </div>
        @if (rows().length > 0) {
          @if (!applied() && baseCandidates().length > 0) {
            <label class="field">
              <span class="field-label">Base branch for repositories that do not have it</span>
              <select
                class="input"
                [disabled]="applying()"
                (change)="chooseSharedBase($any($event.target).value)"
              >
                @for (name of baseCandidates(); track name) {
                  <option [value]="name" [selected]="name === sharedBase()">{{ name }}</option>
                }
              </select>
            </label>
          }
          <ul #plan class="branch-plan">
            @for (row of rows(); track row.key) {
              <li class="branch-plan-row" [attr.data-key]="row.key">
                <app-icon [name]="rowIcon(row)" [size]="15" [class]="'tone-' + rowTone(row)" />
                <div class="branch-plan-body">
                  <div class="branch-plan-head">
                    <span class="branch-names" [title]="names(row)">{{ names(row) }}</span>
                    @if (row.projects.length > 1) {
                      <span class="branch-shared">one repository</span>
                    }
                  </div>
                  <span class="branch-status" [class]="'branch-status tone-' + rowTone(row)">{{
                    rowText(row)
                  }}</span>
                  @if (row.preview?.fetch_error) {
                    <span class="branch-note">Could not fetch. Showing local branches.</span>
                  }
                  @if (isRunning(row) && row.preview && row.preview.plan.kind !== 'blocked') {
                    <span class="branch-note">Running, dev server will reload</span>
                  }
                  @if (isNeedsBase(row) && !row.report) {
                    @if (row.remote.length > 0) {
                      <label class="branch-base">
                        <span>Create from</span>
                        <select
                          class="input"
                          [disabled]="applying()"
                          (change)="chooseRowBase(row, $any($event.target).value)"
                        >
                          @for (name of row.remote; track name) {
                            <option [value]="name" [selected]="name === row.base">
                              {{ name }}
                            </option>
                          }
                        </select>
                      </label>
                    } @else {
                      <span class="branch-note">No branches on origin to use as a base.</span>
                    }
                  }
                </div>
              </li>
            }
          </ul>
        }
        </div>
        <div class="dialog-actions">
          <span class="spacer"></span>
          <button type="button" class="btn" [disabled]="applying()" (click)="close()">
            {{ applied() ? 'Close' : 'Cancel' }}
          </button>
          @if (!applied()) {
            <button
              type="button"
              class="btn btn-primary"
              [disabled]="!canApply()"
              (click)="apply()"
            >
              {{ switchText() }}
            </button>
          }
        </div>
      </div>
    </dialog>
  `,
})
export class BranchSwitchDialogComponent implements AfterViewInit {
  readonly workspace = input.required<Workspace>();
  readonly closed = output<void>();

  private readonly branches = inject(BranchService);
  private readonly runs = inject(RunStateService);
  private readonly branchField = viewChild.required<ElementRef<HTMLInputElement>>('branchField');
  private readonly box = viewChild.required<ElementRef<HTMLElement>>('box');
  private readonly plan = viewChild<ElementRef<HTMLElement>>('plan');
  private readonly injector = inject(Injector);

  protected readonly branch = signal('');
  protected readonly selected = signal<ReadonlySet<string>>(new Set());
  protected readonly known = signal<ReadonlyMap<string, BranchList>>(new Map());
  protected readonly loading = signal(false);
  protected readonly previewing = signal(false);
  protected readonly applying = signal(false);
  protected readonly applied = signal(false);
  protected readonly rows = signal<readonly BranchGroup[]>([]);
  protected readonly sharedBase = signal('');
  private generation = 0;
  private workspaceId = '';

  protected readonly groups = computed(() => {
    const known = this.known();
    return groupByRepository(this.workspace().projects, (project) => known.get(project.id));
  });

  protected readonly suggestions = computed(() => {
    const known = this.known();
    const selected = this.selected();
    const names: string[] = [];
    for (const project of this.workspace().projects) {
      const listing = selected.has(project.id) ? known.get(project.id) : undefined;
      if (listing) names.push(...listing.local, ...listing.remote);
    }
    return sortedUnique(names);
  });

  protected readonly baseCandidates = computed(() =>
    sharedBaseCandidates(
      this.rows()
        .filter(isNeedsBase)
        .map((row) => row.remote),
    ),
  );

  // Until the listing is in, projects of one repository are rows of their
  // own, and would be planned and switched apart.
  protected readonly canPreview = computed(
    () =>
      this.branch().trim() !== '' &&
      this.selected().size > 0 &&
      !this.loading() &&
      !this.previewing() &&
      !this.applying(),
  );

  protected readonly canApply = computed(
    () => this.rows().some(canSwitch) && !this.loading() && !this.applying() && !this.applied(),
  );

  protected readonly switchText = computed(() => switchButtonText(this.rows(), this.applying()));

  protected readonly isNeedsBase = isNeedsBase;

  ngAfterViewInit(): void {
    const workspace = this.workspace();
    this.workspaceId = workspace.id;
    this.selected.set(parseSelection(localSettings.read(this.selectionKey()), workspace.projects));
    this.branchField().nativeElement.focus();
    void this.loadBranches();
  }

  private selectionKey(): string {
    return BRANCH_SELECTION_KEY_PREFIX + this.workspace().id;
  }

  private storeSelection(): void {
    localSettings.write(this.selectionKey(), JSON.stringify([...this.selected()]));
  }

  private async loadBranches(): Promise<void> {
    this.loading.set(true);
    try {
      this.known.set(await this.branches.describe(this.workspace().projects));
      const aligned = alignSelection(this.groups(), this.selected());
      if (aligned !== this.selected()) {
        this.selected.set(aligned);
        this.storeSelection();
      }
    } finally {
      this.loading.set(false);
    }
  }

  /** Any edit of branch or selection makes a plan shown or on its way stale. */
  private clearPlan(): void {
    this.generation++;
    this.rows.set([]);
    this.applied.set(false);
    this.previewing.set(false);
  }

  protected editBranch(text: string): void {
    this.branch.set(text);
    this.clearPlan();
  }

  private setSelection(selected: ReadonlySet<string>): void {
    this.selected.set(selected);
    this.storeSelection();
    this.clearPlan();
  }

  protected isGroupSelected(group: BranchGroup): boolean {
    const selected = this.selected();
    return group.projects.every((p) => selected.has(p.id));
  }

  protected toggleGroup(group: BranchGroup, checked: boolean): void {
    const next = new Set(this.selected());
    for (const p of group.projects) {
      if (checked) next.add(p.id);
      else next.delete(p.id);
    }
    this.setSelection(next);
  }

  protected selectAll(): void {
    this.setSelection(new Set(this.workspace().projects.map((p) => p.id)));
  }

  protected selectNone(): void {
    this.setSelection(new Set());
  }

  protected async preview(): Promise<void> {
    if (!this.canPreview()) return;
    const generation = ++this.generation;
    this.previewing.set(true);
    this.applied.set(false);
    this.rows.set([]);
    // The Preview button is disabled under the focus while the plan is made.
    afterNextRender(() => this.keepFocusInside(), { injector: this.injector });
    const selected = this.selected();
    const known = this.known();
    const projects = this.groups()
      .filter((group) => group.projects.some((p) => selected.has(p.id)))
      .flatMap((group) => group.projects);
    const groups = groupByRepository(projects, (project) => known.get(project.id));
    const rows = await this.branches.preview(groups, this.branch().trim());
    if (generation !== this.generation) return;
    this.rows.set(rows);
    this.sharedBase.set(
      defaultBase(sharedBaseCandidates(rows.filter(isNeedsBase).map((row) => row.remote))),
    );
    this.previewing.set(false);
    afterNextRender(
      () => {
        this.plan()?.nativeElement.scrollIntoView({ block: 'nearest' });
        this.keepFocusInside();
      },
      { injector: this.injector },
    );
  }

  protected chooseSharedBase(name: string): void {
    this.sharedBase.set(name);
    this.rows.update((rows) =>
      rows.map((row) =>
        isNeedsBase(row) && row.remote.includes(name) ? { ...row, base: name, report: null } : row,
      ),
    );
    this.applied.set(false);
  }

  protected chooseRowBase(target: BranchGroup, name: string): void {
    this.rows.update((rows) =>
      rows.map((row) => (row.key === target.key ? { ...row, base: name, report: null } : row)),
    );
    this.applied.set(false);
  }

  protected async apply(): Promise<void> {
    if (!this.canApply()) return;
    this.applying.set(true);
    try {
      const reported = await this.branches.apply(
        this.workspaceId,
        this.rows(),
        this.branch().trim(),
      );
      this.rows.set(reported);
      this.applied.set(true);
    } finally {
      this.applying.set(false);
      afterNextRender(() => this.keepFocusInside(), { injector: this.injector });
    }
    // The switch is over once it has reported: the dialog may close while
    // the branches it made are read again.
    await this.loadBranches();
  }

  /** Whether a switch is under way; the dialog cannot close meanwhile. */
  isSwitching(): boolean {
    return this.applying();
  }

  // A button was disabled or removed under the focus; without the focus
  // inside, Escape would no longer reach the dialog.
  private keepFocusInside(): void {
    const box = this.box().nativeElement;
    if (!box.contains(document.activeElement)) box.focus();
  }

  protected close(): void {
    if (!this.applying()) this.closed.emit();
  }

  protected names(group: BranchGroup): string {
    return group.projects.map((p) => p.name).join(', ');
  }

  protected currentBranch(group: BranchGroup): string {
    return groupBranch(group);
  }

  protected isDirty(group: BranchGroup): boolean {
    return group.projects.some((p) => p.git?.dirty);
  }

  protected isRunning(row: BranchGroup): boolean {
    return row.projects.some((p) => this.runs.isProjectRunning(p));
  }

  protected rowTone(row: BranchGroup): Tone {
    if (row.report) return reportTone(row.report);
    if (row.error) return 'muted';
    return row.preview ? planTone(row.preview.plan) : 'muted';
  }

  protected rowText(row: BranchGroup): string {
    if (row.report) return reportText(row.report);
    if (row.error) return row.error;
    return row.preview ? planText(row.preview.plan, row.base ?? '') : '';
  }

  protected rowIcon(row: BranchGroup): string {
    if (isNeedsBase(row) && !row.report) return 'git-branch-plus';
    return this.rowTone(row) === 'ready' ? 'check' : 'circle-alert';
  }
}
