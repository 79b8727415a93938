import { normalizeIcon } from './workspace.model';

describe('normalizeIcon', () => {
  const fallback = { kind: 'lucide', name: 'folder-kanban' };
  it.each([
    ['a lucide name', { kind: 'lucide', name: 'rocket' }, { kind: 'lucide', name: 'rocket' }],
    ['a hyphenated name with digits', { kind: 'lucide', name: 'app-window2' }, { kind: 'lucide', name: 'app-window2' }],
    ['a name with capitals', { kind: 'lucide', name: 'Rocket' }, fallback],
    ['a name with blanks', { kind: 'lucide', name: 'app window' }, fallback],
    ['a doubled hyphen', { kind: 'lucide', name: 'app--window' }, fallback],
    ['a trailing hyphen', { kind: 'lucide', name: 'app-' }, fallback],
    ['a picture', { kind: 'image', dataUrl: 'data:image/png;base64,AA' }, { kind: 'image', dataUrl: 'data:image/png;base64,AA' }],
    ['a picture of another scheme', { kind: 'image', dataUrl: 'https://x/y.png' }, fallback],
    ['a picture without data', { kind: 'image' }, fallback],
    ['an unknown kind', { kind: 'emoji', name: 'x' }, fallback],
    ['nothing', undefined, fallback],
    ['a text', 'rocket', fallback],
  ])('%s', (_, icon, expected) => {
    expect(normalizeIcon(icon)).toEqual(expected);
  });

  it('drops members that are no part of the icon', () => {
    expect(normalizeIcon({ kind: 'lucide', name: 'box', extra: 1 })).toEqual({ kind: 'lucide', name: 'box' });
  });
});
