import { FocusSlots } from './focus-slot';

function button(name: string): HTMLButtonElement {
  const element = document.createElement('button');
  element.textContent = name;
  document.body.append(element);
  return element;
}

const tick = () => new Promise((resolve) => setTimeout(resolve, 5));

describe('FocusSlots', () => {
  let slots: FocusSlots;

  beforeEach(() => {
    document.body.replaceChildren();
    slots = new FocusSlots();
  });

  // Whichever comes first, the stand-in or the removal of the focused control.
  for (const order of ['stand-in first', 'removal first'] as const) {
    it(`hands the focus of a removed control to its stand-in (${order})`, async () => {
      const stop = button('Stop');
      slots.join('run:api', stop);
      stop.focus();
      let start: HTMLButtonElement | null = null;
      if (order === 'stand-in first') {
        start = button('Start');
        slots.join('run:api', start);
      }
      stop.remove();
      slots.leave('run:api', stop);
      if (start === null) {
        await tick();
        start = button('Start');
        slots.join('run:api', start);
      }
      await tick();
      expect(document.activeElement).toBe(start);
    });
  }

  it('gives the focus to the first stand-in on the page, whatever order they joined in', async () => {
    const docs = button('Docs');
    slots.join('docs:api', docs);
    docs.focus();
    docs.remove();
    slots.leave('docs:api', docs);
    const tab = button('README');
    const close = button('Close document');
    slots.join('docs:api', close);
    slots.join('docs:api', tab);
    await tick();
    expect(document.activeElement).toBe(tab);
  });

  it('takes nothing from where the user has moved the focus since', async () => {
    const stop = button('Stop');
    const filter = button('Filter');
    slots.join('run:api', stop);
    stop.focus();
    stop.remove();
    slots.leave('run:api', stop);
    filter.focus();
    const start = button('Start');
    slots.join('run:api', start);
    await tick();
    expect(document.activeElement).toBe(filter);
  });

  it('moves no focus for a control that did not hold it, nor into another slot', async () => {
    const stop = button('Stop');
    const docs = button('Docs');
    slots.join('run:api', stop);
    slots.join('docs:api', docs);
    stop.remove();
    slots.leave('run:api', stop);
    const start = button('Start');
    slots.join('run:api', start);
    docs.focus();
    docs.remove();
    slots.leave('docs:api', docs);
    await tick();
    expect(document.activeElement).toBe(document.body);
  });
});
