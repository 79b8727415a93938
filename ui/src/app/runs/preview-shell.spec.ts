import { PreviewShellHost, PreviewShells, resolvePath } from './preview-shell';

function setup(running: string[] = [], lease: { port: number; command: string } | null = null) {
  const out: string[] = [];
  const events: string[] = [];
  const timers: (() => void)[] = [];
  const runningSet = new Set(running);
  const host: PreviewShellHost = {
    output: (_id, text) => out.push(text),
    isRunning: (id) => runningSet.has(id),
    setRunning: (id, on) => {
      events.push(`${on ? 'run' : 'stop'} ${id}`);
      if (on) runningSet.add(id);
      else runningSet.delete(id);
    },
    leaseOf: () => lease,
    forgetLease: (id) => events.push(`forget ${id}`),
    markListening: (id) => events.push(`listening ${id}`),
  };
  const shells = new PreviewShells(host, (fn) => timers.push(fn));
  shells.open({ id: 'web', path: '/home/u/ws/web', default_command: 'npm start', preferred: 4200 });
  const screen = () => out.join('');
  return { shells, out, events, timers, screen };
}

describe('preview shell', () => {
  it('shows the prompt, echoes typing and runs built-in commands', () => {
    const { shells, screen } = setup();
    shells.input('web', 'pwd\r');
    shells.input('web', 'cd src/../app\rpwd\r');
    shells.input('web', 'cd ../..\recho hi there\recho\rls\rfoo bar\r');
    expect(screen().split('\r\n')).toEqual([
      'web $ pwd',
      '/home/u/ws/web',
      'web $ cd src/../app',
      'web/app $ pwd',
      '/home/u/ws/web/app',
      'web/app $ cd ../..',
      'quelto: stay inside /home/u/ws/web',
      'web/app $ echo hi there',
      'hi there',
      'web/app $ echo',
      '',
      'web/app $ ls',
      '.',
      'web/app $ foo bar',
      'foo: command not found',
      'web/app $ ',
    ]);
  });

  it('edits the line: backspace removes a character, Ctrl-U clears, control characters are ignored', () => {
    const { shells, screen } = setup();
    shells.input('web', 'pwx\x7fd\x1b\r');
    expect(screen()).toBe('web $ pwx\b \bd\r\n/home/u/ws/web\r\nweb $ ');
    shells.input('web', 'junk\x15echo ok\r');
    expect(screen()).toContain('ok\r\n');
  });

  it('runs a start command busy until Ctrl-C, then marks the lease listening', () => {
    const { shells, screen, events, timers } = setup([], { port: 4201, command: 'npm start -- --port 4201' });
    shells.type('web', 'npm start -- --port 4201');
    expect(screen()).toContain('http://localhost:4201\r\n');
    expect(shells.isBusy('web')).toBe(true);
    shells.type('web', 'pwd');
    expect(screen()).not.toContain('/home/u/ws/web\r\n');
    timers.forEach((fn) => fn());
    shells.interrupt('web');
    expect(events).toEqual(['run web', 'listening web', 'forget web', 'stop web']);
    expect(screen().endsWith('^C\r\nweb $ ')).toBe(true);
  });

  it('starts busy with the lease when the session already runs', () => {
    const { screen, shells } = setup(['web'], { port: 4200, command: 'npm start' });
    expect(screen()).toBe('$ npm start\r\nhttp://localhost:4200\r\n');
    expect(shells.isBusy('web')).toBe(true);
  });

  it.each([
    ['/a/b', '../c', '/a/c'],
    ['/a/b', '/x/./y/..', '/x'],
    ['/a', '../../..', '/'],
  ])('resolves %s + %s', (cwd, path, result) => expect(resolvePath(cwd, path)).toBe(result));
});
