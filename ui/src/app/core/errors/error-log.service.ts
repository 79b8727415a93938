import { Injectable, signal } from '@angular/core';

export interface ErrorLogEntry {
  at: string;
  message: string;
}

const MAX_ENTRIES = 50;
const MAX_MESSAGE = 300;

export function errorMessage(error: unknown): string {
  if (error instanceof Error) return error.message;
  if (typeof error === 'string') return error;
  try {
    return typeof error === 'object' && error !== null ? JSON.stringify(error) : String(error);
  } catch {
    return String(error);
  }
}

/** The last uncaught errors of this page, in memory only. */
@Injectable({ providedIn: 'root' })
export class ErrorLogService {
  private readonly list = signal<readonly ErrorLogEntry[]>([]);
  readonly entries = this.list.asReadonly();

  record(error: unknown): void {
    const entry = { at: new Date().toISOString(), message: errorMessage(error).slice(0, MAX_MESSAGE) };
    this.list.update((entries) => [...entries, entry].slice(-MAX_ENTRIES));
  }
}
