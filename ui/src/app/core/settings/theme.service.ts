import { DOCUMENT, Injectable, inject, signal } from '@angular/core';
import { THEME_KEY, localSettings } from './local-settings';

export type Theme = 'light' | 'dark';

@Injectable({ providedIn: 'root' })
export class ThemeService {
  private readonly document = inject(DOCUMENT);
  private readonly current = signal<Theme>(localSettings.read(THEME_KEY) === 'light' ? 'light' : 'dark');
  readonly theme = this.current.asReadonly();

  constructor() {
    this.apply(this.current());
  }

  set(theme: Theme): void {
    this.current.set(theme);
    this.apply(theme);
    localSettings.write(THEME_KEY, theme);
  }

  apply(theme: Theme): void {
    this.document.documentElement.setAttribute('data-theme', theme);
  }
}
