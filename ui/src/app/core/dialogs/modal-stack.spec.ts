import { ModalStack, OpenModal, nextTabStop } from './modal-stack';

function modal(): OpenModal {
  return { requestClose: vi.fn() };
}

describe('ModalStack', () => {
  it('keeps the last opened dialog on top and falls back to the one below when it closes', () => {
    const stack = new ModalStack();
    const start = modal();
    const settings = modal();
    expect(stack.top()).toBeNull();
    stack.push(start);
    stack.push(settings);
    expect(stack.top()).toBe(settings);
    expect(stack.isTop(start)).toBe(false);
    stack.remove(settings);
    expect(stack.top()).toBe(start);
    expect(stack.size).toBe(1);
  });

  it('closing a dialog under the top one leaves the top in place', () => {
    const stack = new ModalStack();
    const [a, b, c] = [modal(), modal(), modal()];
    [a, b, c].forEach((m) => stack.push(m));
    stack.remove(b);
    expect(stack.top()).toBe(c);
    stack.remove(c);
    expect(stack.top()).toBe(a);
  });

  it('a dialog pushed twice is listed once, on top', () => {
    const stack = new ModalStack();
    const [a, b] = [modal(), modal()];
    stack.push(a);
    stack.push(b);
    stack.push(a);
    expect(stack.size).toBe(2);
    expect(stack.top()).toBe(a);
    stack.remove(modal());
    expect(stack.size).toBe(2);
  });
});

describe('nextTabStop', () => {
  const stops = ['close', 'name', 'save'];
  it.each([
    ['Tab goes to the next stop', 'close', false, 'name'],
    ['Shift+Tab goes to the previous stop', 'save', true, 'name'],
    ['Tab on the last stop goes round to the first', 'save', false, 'close'],
    ['Shift+Tab on the first stop goes round to the last', 'close', true, 'save'],
    ['Tab from outside the stops goes to the first', 'body', false, 'close'],
    ['Shift+Tab from outside the stops goes to the last', 'body', true, 'save'],
    ['Tab with nothing focused goes to the first', null, false, 'close'],
  ])('%s', (_name, current, backwards, expected) => {
    expect(nextTabStop(stops, current, backwards)).toBe(expected);
  });

  it('a dialog with one stop keeps the focus on it both ways', () => {
    expect(nextTabStop(['close'], 'close', false)).toBe('close');
    expect(nextTabStop(['close'], 'close', true)).toBe('close');
  });

  it('a dialog without stops has nowhere to go', () => {
    expect(nextTabStop([], 'body', false)).toBeNull();
  });
});
