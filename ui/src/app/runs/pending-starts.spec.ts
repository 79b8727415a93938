import { project } from '../../testing/projects';
import { PENDING_STARTS_KEY, PendingStart, PendingStarts } from './pending-starts';

const record: PendingStart = {
  project: project({ id: 'app' }),
  runners: ['a', 'c'],
  wait: { runner: 'a', deadline: 1_700_000_045_000 },
  busyUntil: null,
};

describe('PendingStarts', () => {
  beforeEach(() => sessionStorage.clear());

  it('keeps each run\'s sequence until it is dropped, and the key only while one is left', () => {
    const pending = new PendingStarts();
    pending.set('app~1', record);
    pending.set('web~2', { ...record, wait: null });
    expect(new PendingStarts().all()).toEqual(
      new Map([
        ['app~1', record],
        ['web~2', { ...record, wait: null }],
      ]),
    );
    pending.delete('app~1');
    expect([...pending.all().keys()]).toEqual(['web~2']);
    pending.delete('web~2');
    expect(sessionStorage.getItem(PENDING_STARTS_KEY)).toBeNull();
  });

  it.each<[string, string]>([
    ['text that is no JSON', '{"app~1": '],
    ['a list', '[1]'],
    ['a record without runners', JSON.stringify({ 'app~1': { ...record, runners: undefined } })],
    ['a wait without a deadline', JSON.stringify({ 'app~1': { ...record, wait: { runner: 'a' } } })],
    ['a project without a folder', JSON.stringify({ 'app~1': { ...record, project: { name: 'app' } } })],
  ])('reads %s as no pending start', (_name, stored) => {
    sessionStorage.setItem(PENDING_STARTS_KEY, stored);
    expect(new PendingStarts().all().size).toBe(0);
  });

  it('storage that refuses every call holds nothing and throws nothing', () => {
    const refused = () => {
      throw new DOMException('refused', 'SecurityError');
    };
    const pending = new PendingStarts(refused);
    expect(() => pending.set('app~1', record)).not.toThrow();
    expect(pending.all().size).toBe(0);
    expect(() => pending.delete('app~1')).not.toThrow();
  });
});
