import { ModalStack, OpenModal, wrappedTabStop } from './modal-stack';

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

describe('wrappedTabStop', () => {
  const stops = ['close', 'name', 'save'];
  it.each([
    ['Tab on the last stop goes to the first', 'save', false, 'close'],
    ['Shift+Tab on the first stop goes to the last', 'close', true, 'save'],
    ['Tab in the middle is left to the browser', 'name', false, null],
    ['Shift+Tab in the middle is left to the browser', 'save', true, null],
    ['Tab from outside the stops goes to the first', 'body', false, 'close'],
    ['Shift+Tab from outside the stops goes to the last', 'body', true, 'save'],
    ['Tab with nothing focused goes to the first', null, false, 'close'],
  ])('%s', (_name, current, backwards, expected) => {
    expect(wrappedTabStop(stops, current, backwards)).toBe(expected);
  });

  it('a dialog with one stop keeps the focus on it both ways', () => {
    expect(wrappedTabStop(['close'], 'close', false)).toBe('close');
    expect(wrappedTabStop(['close'], 'close', true)).toBe('close');
  });

  it('a dialog without stops leaves Tab alone', () => {
    expect(wrappedTabStop([], 'body', false)).toBeNull();
  });
});
