import { Injectable, signal } from '@angular/core';
import { EDITOR_KEY, localSettings } from './local-settings';

export const DEFAULT_EDITOR_COMMAND = 'code';

export const EDITOR_PRESETS: readonly { label: string; command: string }[] = [
  { label: 'VS Code', command: 'code' },
  { label: 'Cursor', command: 'cursor' },
  { label: 'Zed', command: 'zed' },
  { label: 'Windsurf', command: 'windsurf' },
];

function cleanCommand(text: string | null): string {
  const trimmed = (text ?? '').trim();
  return trimmed === '' ? DEFAULT_EDITOR_COMMAND : trimmed;
}

@Injectable({ providedIn: 'root' })
export class EditorService {
  private readonly current = signal(cleanCommand(localSettings.read(EDITOR_KEY)));
  readonly command = this.current.asReadonly();

  set(text: string): void {
    const command = cleanCommand(text);
    this.current.set(command);
    localSettings.write(EDITOR_KEY, command);
  }
}
