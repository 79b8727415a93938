// The browser preview's stand-in for the session shells: a line editor with a
// few built-in commands that "runs" start commands without running anything.

/** What the fake shell needs of the run state around it. */
export interface PreviewShellHost {
  output(sessionId: string, text: string): void;
  isRunning(sessionId: string): boolean;
  setRunning(sessionId: string, on: boolean): void;
  leaseOf(sessionId: string): { port: number; command: string } | null;
  forgetLease(sessionId: string): void;
  markListening(sessionId: string): void;
}

export interface PreviewShellProject {
  id: string;
  path: string;
  default_command: string;
  preferred: number;
}

interface LineState {
  project: PreviewShellProject;
  root: string;
  cwd: string;
  line: string;
  busy: boolean;
}

const NL = '\r\n';
const START_WORDS = new Set(['npm', 'pnpm', 'yarn', 'cargo', 'flutter', 'ng']);
export const LISTENING_DELAY_MS = 700;

export class PreviewShells {
  private readonly sessions = new Map<string, LineState>();

  constructor(
    private readonly host: PreviewShellHost,
    private readonly later: (fn: () => void, ms: number) => void = (fn, ms) => setTimeout(fn, ms),
  ) {}

  has(sessionId: string): boolean {
    return this.sessions.has(sessionId);
  }

  isBusy(sessionId: string): boolean {
    return this.sessions.get(sessionId)?.busy ?? false;
  }

  /** Opens the session's shell once; a session that already has one keeps it. */
  open(project: PreviewShellProject): void {
    if (this.sessions.has(project.id)) return;
    const root = trimSlashes(project.path);
    const state: LineState = { project, root, cwd: root, line: '', busy: false };
    this.sessions.set(project.id, state);
    const lease = this.host.leaseOf(project.id);
    if (this.host.isRunning(project.id)) {
      state.busy = true;
      const port = lease?.port ?? project.preferred;
      this.print(state, `$ ${lease?.command ?? project.default_command}${NL}http://localhost:${port}${NL}`);
    } else {
      this.print(state, this.prompt(state));
    }
  }

  /** Types a command as the back end would: clear the line, the command, Enter. Nothing while busy. */
  type(sessionId: string, command: string): void {
    const state = this.sessions.get(sessionId);
    if (!state || state.busy) return;
    this.input(sessionId, `\x15${command}\r`);
  }

  interrupt(sessionId: string): void {
    this.input(sessionId, '\x03');
  }

  input(sessionId: string, data: string): void {
    const state = this.sessions.get(sessionId);
    if (!state) return;
    for (const ch of data) this.key(state, ch);
  }

  private key(state: LineState, ch: string): void {
    const code = ch.codePointAt(0) ?? 0;
    if (ch === '\x03') {
      state.busy = false;
      state.line = '';
      this.host.forgetLease(state.project.id);
      this.host.setRunning(state.project.id, false);
      this.print(state, `^C${NL}${this.prompt(state)}`);
    } else if (ch === '\x15') {
      state.line = '';
      if (!state.busy) this.print(state, `\x1b[2K\r${this.prompt(state)}`);
    } else if (ch === '\x7f' || ch === '\b') {
      if (state.busy || state.line === '') return;
      state.line = [...state.line].slice(0, -1).join('');
      this.print(state, '\b \b');
    } else if (ch === '\r' || ch === '\n') {
      if (state.busy) return;
      const line = state.line;
      state.line = '';
      this.print(state, NL);
      this.run(state, line.trim());
    } else if (code < 0x20 || code === 0x7f) {
      // Other control characters and escape sequences' lead bytes are ignored.
    } else if (!state.busy) {
      state.line += ch;
      this.print(state, ch);
    }
  }

  private run(state: LineState, line: string): void {
    if (line === '') return this.print(state, this.prompt(state));
    if (line === 'pwd') return this.print(state, `${state.cwd}${NL}${this.prompt(state)}`);
    if (line === 'ls' || line === 'ls -la') return this.print(state, `.${NL}${this.prompt(state)}`);
    if (line === 'cd' || line.startsWith('cd ')) {
      const target = line === 'cd' ? state.root : resolvePath(state.cwd, line.slice(3).trim());
      if (target === state.root || target.startsWith(`${state.root}/`)) {
        state.cwd = target;
        return this.print(state, this.prompt(state));
      }
      return this.print(state, `quelto: stay inside ${state.root}${NL}${this.prompt(state)}`);
    }
    if (line === 'echo') return this.print(state, `${NL}${this.prompt(state)}`);
    if (line.startsWith('echo ')) return this.print(state, `${line.slice(5)}${NL}${this.prompt(state)}`);
    if (looksLikeStart(line, state.project.default_command)) {
      const id = state.project.id;
      const port = this.host.leaseOf(id)?.port ?? state.project.preferred;
      state.busy = true;
      this.host.setRunning(id, true);
      this.print(state, `http://localhost:${port}${NL}`);
      this.later(() => {
        if (state.busy) this.host.markListening(id);
      }, LISTENING_DELAY_MS);
      return;
    }
    this.print(state, `${line.split(/\s+/)[0]}: command not found${NL}${this.prompt(state)}`);
  }

  private prompt(state: LineState): string {
    const base = state.root.split('/').filter((piece) => piece !== '').pop() ?? '/';
    const below = state.cwd.length > state.root.length ? state.cwd.slice(state.root.length) : '';
    return `${base}${below} $ `;
  }

  private print(state: LineState, text: string): void {
    this.host.output(state.project.id, text);
  }
}

function looksLikeStart(line: string, startCommand: string): boolean {
  const command = line.replace(/^PORT=\d+\s*/, '');
  const start = startCommand.trim();
  if (start !== '' && (command === start || command.startsWith(`${start} `))) return true;
  const first = command.split(/\s+/)[0];
  return START_WORDS.has(first) || command.includes('gradlew');
}

function trimSlashes(path: string): string {
  return path.length > 1 ? path.replace(/\/+$/, '') : path;
}

/** An absolute or relative path against the folder, with "." and ".." resolved. */
export function resolvePath(cwd: string, path: string): string {
  const pieces = path.startsWith('/') ? [] : cwd.split('/').filter((p) => p !== '');
  for (const piece of path.split('/')) {
    if (piece === '' || piece === '.') continue;
    if (piece === '..') pieces.pop();
    else pieces.push(piece);
  }
  return `/${pieces.join('/')}`;
}
