import {
  EnvironmentProviders,
  ErrorHandler,
  Injectable,
  inject,
  makeEnvironmentProviders,
  provideEnvironmentInitializer,
} from '@angular/core';
import { ErrorLogService } from './error-log.service';

@Injectable()
export class LoggingErrorHandler implements ErrorHandler {
  private readonly log = inject(ErrorLogService);

  handleError(error: unknown): void {
    this.log.record(error);
    console.error(error);
  }
}

/**
 * The error handler plus window listeners that hand it every unhandled
 * promise rejection and error event, instead of the browser's own report.
 */
export function provideErrorLogging(): EnvironmentProviders {
  return makeEnvironmentProviders([
    { provide: ErrorHandler, useClass: LoggingErrorHandler },
    provideEnvironmentInitializer(() => {
      const handler = inject(ErrorHandler);
      window.addEventListener('unhandledrejection', (event) => {
        event.preventDefault();
        handler.handleError(event.reason);
      });
      window.addEventListener('error', (event) => {
        event.preventDefault();
        handler.handleError(event.error ?? new Error(event.message));
      });
    }),
  ]);
}
