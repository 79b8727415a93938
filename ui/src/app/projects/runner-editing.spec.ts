import { Runner } from '../workspaces/workspace.model';
import { canSaveRunners, editableRunners, removeRunner, runnerLabel } from './runner-editing';

const runner = (id: string, command: string, waitsFor: string | null = null): Runner => ({ id, command, waitsFor });

describe('editableRunners', () => {
  it('falls back to the trimmed default command as runner "main"', () => {
    expect(editableRunners({ default_command: '  npm start ', runners: [runner('a', '  ')] })).toEqual([
      runner('main', 'npm start'),
    ]);
  });

  it('trims commands, drops blank ones and waits that name no kept runner', () => {
    const stored = [runner('a', ' ng serve ', 'b'), runner('b', ''), runner('c', 'api', 'a'), runner('d', 'x', 'd')];
    expect(editableRunners({ default_command: 'npm start', runners: stored })).toEqual([
      runner('a', 'ng serve'),
      runner('c', 'api', 'a'),
      runner('d', 'x'),
    ]);
  });

  it('gives copies, so editing them leaves the project alone', () => {
    const stored = [runner('a', 'one'), runner('b', 'two')];
    editableRunners({ default_command: '', runners: stored })[0].command = 'changed';
    expect(stored[0].command).toBe('one');
  });
});

describe('removeRunner', () => {
  it('clears the wait of every runner that waited for the removed one', () => {
    const list = [runner('a', 'one', 'b'), runner('b', 'two', 'a'), runner('c', 'three', 'b')];
    expect(removeRunner(list, 'b')).toEqual([runner('a', 'one'), runner('c', 'three')]);
  });
});

describe('runnerLabel', () => {
  it.each([
    [' npm run dev ', 'npm run dev'],
    ['   ', 'empty command'],
  ])('%j is shown as %j', (command, label) => expect(runnerLabel(runner('a', command))).toBe(label));
});

describe('canSaveRunners', () => {
  it.each<[string, Runner[], boolean]>([
    ['one runner', [runner('a', 'npm start')], true],
    ['a chain of waits', [runner('a', 'web', 'b'), runner('b', 'api')], true],
    ['an empty list', [], false],
    ['a blank command', [runner('a', 'web'), runner('b', '  ')], false],
    ['two runners waiting on each other', [runner('a', 'web', 'b'), runner('b', 'api', 'a')], false],
  ])('%s: %s', (_, list, expected) => expect(canSaveRunners(list)).toBe(expected));
});
