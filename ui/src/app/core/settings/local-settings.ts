/** Local storage that never throws: a failed read gives null, a failed write is dropped. */
export const localSettings = {
  read(key: string): string | null {
    try {
      return window.localStorage.getItem(key);
    } catch {
      return null;
    }
  },
  write(key: string, value: string): void {
    try {
      window.localStorage.setItem(key, value);
    } catch {
      // Storage full or refused: the setting lives on in memory only.
    }
  },
};

export const THEME_KEY = 'quelto-theme';
export const EDITOR_KEY = 'quelto-editor';
export const PALETTE_HISTORY_KEY = 'quelto-palette-history';
export const BRANCH_SELECTION_KEY_PREFIX = 'quelto-branch-selection:';
