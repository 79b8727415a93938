import { DesktopHostBridge, QueltoHost, isDesktopHost, rejectionText } from './host-bridge';

function fakeHost(invoke: QueltoHost['invoke']): QueltoHost & { unlistened: number[] } {
  const unlistened: number[] = [];
  return { invoke, listen: () => 7, unlisten: (id) => unlistened.push(id), unlistened };
}

describe('DesktopHostBridge', () => {
  it('passes the command name and arguments and resolves with the reply', async () => {
    const calls: unknown[] = [];
    const bridge = new DesktopHostBridge(
      fakeHost(async (cmd, args) => {
        calls.push([cmd, args]);
        return { ok: true };
      }),
    );
    await expect(bridge.invoke('scan_folder', { path: '/w' })).resolves.toEqual({ ok: true });
    await bridge.invoke('system_info');
    expect(calls).toEqual([
      ['scan_folder', { path: '/w' }],
      ['system_info', {}],
    ]);
  });

  it.each([
    ['a plain text', 'Command nope not found', 'Command nope not found'],
    ['an Error object', new Error('boom'), 'boom'],
    ['an object with a message', { message: 'late' }, 'late'],
    ['anything else', 42, '42'],
  ])('rejects with text when the host rejects with %s', async (_, reason, text) => {
    const bridge = new DesktopHostBridge(fakeHost(() => Promise.reject(reason)));
    await expect(bridge.invoke('x')).rejects.toBe(text);
  });

  it('stops listening once, however often the stop is called', () => {
    const host = fakeHost(async () => null);
    const stop = new DesktopHostBridge(host).listen('pty-output', () => undefined);
    stop();
    stop();
    expect(host.unlistened).toEqual([7]);
  });
});

describe('isDesktopHost', () => {
  it.each([
    [{}, false],
    [{ __QUELTO__: null }, false],
    [{ __QUELTO__: fakeHost(async () => null) }, true],
  ])('for %o is %s', (win, expected) => {
    expect(isDesktopHost(win as unknown as Window)).toBe(expected);
  });

  it('rejectionText keeps texts as they are', () => {
    expect(rejectionText('')).toBe('');
  });
});
