import { RowDrag } from './row-drag';

describe('RowDrag', () => {
  it('moves the dragged row onto the last row it passed over', () => {
    const drag = new RowDrag();
    expect(drag.start(0, 'a')).toBe(true);
    drag.over('b');
    drag.over(null);
    drag.over('a');
    expect(drag.dropTargetId()).toBe('b');
    expect(drag.end()).toEqual({ fromId: 'a', toId: 'b' });
    expect([drag.draggingId(), drag.dropTargetId()]).toEqual([null, null]);
  });

  it('starts no drag for another button than the primary one', () => {
    const drag = new RowDrag();
    expect(drag.start(2, 'a')).toBe(false);
    drag.over('b');
    expect(drag.end()).toBeNull();
  });

  it('emits nothing when released without passing over another row, or when cancelled', () => {
    const drag = new RowDrag();
    drag.start(0, 'a');
    drag.over('a');
    expect(drag.end()).toBeNull();
    drag.start(0, 'a');
    drag.over('c');
    drag.cancel();
    expect(drag.end()).toBeNull();
  });
});
