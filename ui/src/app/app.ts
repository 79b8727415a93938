import { Component, inject, signal } from '@angular/core';
import { JsonPipe } from '@angular/common';
import { DESKTOP_HOST } from './core/host/host-bridge';
import { SystemInfo, SystemInfoAdapter } from './core/system/system-info';

@Component({
  selector: 'app-root',
  imports: [JsonPipe],
  template: `
    @if (info(); as value) {
      <pre id="system-info">{{ value | json }}</pre>
    } @else if (error(); as text) {
      <pre id="system-info-error">{{ text }}</pre>
    }
  `,
})
export class App {
  protected readonly info = signal<SystemInfo | null>(null);
  protected readonly error = signal<string | null>(null);

  constructor() {
    if (!inject(DESKTOP_HOST)) return;
    inject(SystemInfoAdapter)
      .systemInfo()
      .then((value) => this.info.set(value))
      .catch((reason: unknown) => this.error.set(String(reason)));
  }
}
