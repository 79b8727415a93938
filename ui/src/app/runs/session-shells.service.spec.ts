import { project } from '../../testing/projects';
import { PROMPT, settle, setupRuns as setup } from '../../testing/run-services';
import { projectRunId } from './runner-rules';
import { SHELL_ENDED_NOTE, SHELL_ENDED_TEXT } from './session-shells.service';

const web = project({ id: 'web' });
const run = projectRunId(web);

describe('SessionShellsService: a new shell', () => {
  it('holds typed input back until the shell has printed its first prompt', async () => {
    const { shells, bridge } = setup();
    bridge.on('open_shell', () => null); // prints nothing yet
    await shells.ensureShell({ ...web, id: run });
    const typed = [shells.sendInput(run, 'l'), shells.sendInput(run, 's')];
    await settle();
    expect(bridge.callsOf('write_to_pty')).toEqual([]);
    bridge.emit('pty-output', { project_id: run, data: PROMPT });
    await Promise.all(typed);
    expect(bridge.callsOf('write_to_pty').map((a) => a['data'])).toEqual(['l', 's']);
  });
});

describe('SessionShellsService: a shell that ends', () => {
  it('says so, and the next key opens a new shell in its folder before any input goes to it', async () => {
    const { shells, logs, bridge } = setup();
    await shells.ensureShell({ ...web, id: run });
    bridge.emit('pty-exited', { project_id: run });
    expect(shells.isShellEnded(run)).toBe(true);
    expect(logs.logText(run).endsWith(SHELL_ENDED_NOTE)).toBe(true);

    bridge.on('open_shell', () => null); // the new shell prints its prompt later
    const first = shells.sendInput(run, 'x');
    const second = shells.sendInput(run, 'l');
    await first;
    expect(bridge.callsOf('open_shell')).toEqual([{ projectId: run, path: '/w/web' }, { projectId: run, path: '/w/web' }]);
    expect(shells.isShellEnded(run)).toBe(false);
    await settle();
    expect(bridge.callsOf('write_to_pty')).toEqual([]);
    bridge.emit('pty-output', { project_id: run, data: PROMPT });
    await second;
    expect(bridge.callsOf('write_to_pty').map((a) => a['data'])).toEqual(['l']);
  });

  it('takes the back end\'s refusal of input as the shell\'s end', async () => {
    const { shells, logs, bridge } = setup();
    await shells.ensureShell({ ...web, id: run });
    bridge.on('write_to_pty', () => {
      throw SHELL_ENDED_TEXT;
    });
    await shells.sendInput(run, 'x');
    expect(shells.isShellEnded(run)).toBe(true);
    expect(logs.logText(run)).toContain(SHELL_ENDED_NOTE);
  });
});
