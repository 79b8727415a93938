import { SessionLogs } from './session-logs';

describe('SessionLogs', () => {
  it('keeps each session whole and hands later chunks to its listeners only', () => {
    const logs = new SessionLogs();
    logs.append('a', 'one ');
    const seen: string[] = [];
    const stop = logs.listen('a', (chunk) => {
      seen.push(chunk);
    });
    logs.append('a', 'two');
    logs.append('b', 'other');
    stop();
    logs.append('a', ' three');
    expect(seen).toEqual(['two']);
    expect(logs.text('a')).toBe('one two three');
    expect(logs.length('a')).toBe(13);
    logs.append('a', '!');
    expect(logs.text('a')).toBe('one two three!');
    expect(logs.text('none')).toBe('');
  });

  it('finds a ready phrase split across chunks and keeps it', () => {
    const logs = new SessionLogs();
    logs.append('a', 'x'.repeat(100) + 'Compiled succ');
    expect(logs.looksReady('a')).toBe(false);
    logs.append('a', 'essfully');
    expect(logs.looksReady('a')).toBe(true);
    logs.append('a', 'later output');
    expect(logs.looksReady('a')).toBe(true);
  });

  it('searches for a ready phrase in output joined by a read of the whole log', () => {
    const logs = new SessionLogs();
    logs.append('a', 'Compiled succ');
    logs.append('a', 'essfully');
    expect(logs.text('a')).toBe('Compiled successfully');
    logs.append('a', 'x');
    expect(logs.looksReady('a')).toBe(true);
  });

  it('answers the promise of a listener that asks to wait', async () => {
    const logs = new SessionLogs();
    let release!: () => void;
    const hold = new Promise<void>((resolve) => (release = resolve));
    logs.listen('a', (chunk) => (chunk === 'slow' ? hold : undefined));
    expect(logs.append('a', 'fast')).toBeUndefined();
    const wait = logs.append('a', 'slow');
    expect(wait).toBe(hold);
    release();
    await expect(wait).resolves.toBeUndefined();
  });

  it('counts only what a session prints after its latest start, searched or not before it', () => {
    const logs = new SessionLogs();
    logs.append('a', 'Compiled successfully');
    logs.markStart('a');
    expect(logs.looksReady('a')).toBe(false);
    logs.append('a', 'Compiled successfully');
    expect(logs.looksReady('a')).toBe(true);
    logs.markStart('a');
    logs.append('a', 'still building');
    expect(logs.text('a')).toContain('still building');
    expect(logs.looksReady('a')).toBe(false);
  });
});
