import { TestBed } from '@angular/core/testing';
import { ErrorLogService } from './error-log.service';
import { LoggingErrorHandler } from './logging-error-handler';

describe('ErrorLogService', () => {
  it('keeps the last 50 entries, each message cut to 300 characters', () => {
    const log = TestBed.inject(ErrorLogService);
    for (let i = 1; i <= 51; i++) log.record(new Error(`error ${i}`));
    log.record('x'.repeat(400));
    const entries = log.entries();
    expect(entries).toHaveLength(50);
    expect(entries[0].message).toBe('error 3');
    expect(entries[49].message).toBe('x'.repeat(300));
    expect(entries[0].at).toMatch(/^\d{4}-\d\d-\d\dT.*Z$/);
  });

  it.each([
    [new Error('boom'), 'boom'],
    ['Command x not found', 'Command x not found'],
    [{ code: 1 }, '{"code":1}'],
    [undefined, 'undefined'],
  ])('records %o as %j', (error, message) => {
    const log = TestBed.inject(ErrorLogService);
    log.record(error);
    expect(log.entries()[0].message).toBe(message);
  });

  it('the error handler records and writes to the console', () => {
    const console = vi.spyOn(globalThis.console, 'error').mockImplementation(() => undefined);
    TestBed.configureTestingModule({ providers: [LoggingErrorHandler] });
    TestBed.inject(LoggingErrorHandler).handleError('late reply');
    expect(TestBed.inject(ErrorLogService).entries()[0].message).toBe('late reply');
    expect(console).toHaveBeenCalledWith('late reply');
  });
});
