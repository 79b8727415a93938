import { isPageShortcut } from './terminal-keys';

describe('keys a terminal leaves to the page', () => {
  const key = (init: KeyboardEventInit) => new KeyboardEvent('keydown', init);
  it.each<[string, KeyboardEventInit, boolean]>([
    ['Ctrl+F', { key: 'f', ctrlKey: true }, true],
    ['Cmd+K', { key: 'K', metaKey: true }, true],
    ['Ctrl+backtick by key', { key: '`', ctrlKey: true }, true],
    ['Ctrl+backtick by code', { key: '²', code: 'Backquote', ctrlKey: true }, true],
    ['Ctrl+Shift+F', { key: 'F', ctrlKey: true, shiftKey: true }, false],
    ['Ctrl+Alt+K', { key: 'k', ctrlKey: true, altKey: true }, false],
    ['Ctrl+C', { key: 'c', ctrlKey: true }, false],
    ['plain f', { key: 'f' }, false],
  ])('%s: %s', (_name, init, page) => expect(isPageShortcut(key(init))).toBe(page));
});
