import { TestBed } from '@angular/core/testing';
import { EditorService } from './editor.service';
import { ThemeService } from './theme.service';

describe('ThemeService and EditorService', () => {
  beforeEach(() => {
    localStorage.clear();
    document.documentElement.removeAttribute('data-theme');
  });
  afterEach(() => vi.restoreAllMocks());

  it.each([
    [null, 'dark'],
    ['light', 'light'],
    ['Light', 'dark'],
    ['dark', 'dark'],
    ['blue', 'dark'],
  ])('a stored theme %j starts %s and is applied', (stored, theme) => {
    if (stored !== null) localStorage.setItem('quelto-theme', stored);
    const service = TestBed.inject(ThemeService);
    expect(service.theme()).toBe(theme);
    expect(document.documentElement.getAttribute('data-theme')).toBe(theme);
  });

  it('set applies and stores the theme', () => {
    TestBed.inject(ThemeService).set('light');
    expect(localStorage.getItem('quelto-theme')).toBe('light');
    expect(document.documentElement.getAttribute('data-theme')).toBe('light');
  });

  it.each([
    [null, 'code'],
    ['   ', 'code'],
    ['  zed -n ', 'zed -n'],
  ])('a stored editor %j starts as %j', (stored, command) => {
    if (stored !== null) localStorage.setItem('quelto-editor', stored);
    expect(TestBed.inject(EditorService).command()).toBe(command);
  });

  it('set trims the command and stores "code" for blanks', () => {
    const editor = TestBed.inject(EditorService);
    editor.set('  cursor  ');
    expect(localStorage.getItem('quelto-editor')).toBe('cursor');
    editor.set('   ');
    expect(editor.command()).toBe('code');
    expect(localStorage.getItem('quelto-editor')).toBe('code');
  });

  it('a failing storage gives the defaults and drops writes', () => {
    vi.spyOn(Storage.prototype, 'getItem').mockImplementation(() => {
      throw new Error('denied');
    });
    vi.spyOn(Storage.prototype, 'setItem').mockImplementation(() => {
      throw new Error('full');
    });
    const theme = TestBed.inject(ThemeService);
    const editor = TestBed.inject(EditorService);
    expect(theme.theme()).toBe('dark');
    expect(editor.command()).toBe('code');
    theme.set('light');
    editor.set('zed');
    expect(theme.theme()).toBe('light');
    expect(editor.command()).toBe('zed');
  });
});
