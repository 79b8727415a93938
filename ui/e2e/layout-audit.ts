// Checks, inside the page, that every control a person can see can also be
// reached and clicked: it lies inside the window and inside every box that
// clips it (after scrolling the boxes that scroll), and nothing paints over
// its centre. Dialogs must not scroll sideways.
import { Page } from '@playwright/test';

export async function auditLayout(page: Page, scope: string): Promise<string[]> {
  return page.evaluate((scopeSelector) => {
    const problems: string[] = [];
    const root = document.querySelector<HTMLElement>(scopeSelector);
    if (!root) return [`nothing matches ${scopeSelector}`];
    const controls =
      'button, a[href], input:not([type=hidden]), select, textarea, summary, [role=button], [role=tab], [role=option]';

    const name = (el: Element): string => {
      const text =
        el.getAttribute('aria-label') ??
        el.getAttribute('title') ??
        el.getAttribute('placeholder') ??
        (el.textContent ?? '').trim().replace(/\s+/g, ' ').slice(0, 40);
      const classes = [...el.classList].slice(0, 2).join('.');
      return `"${text}" <${el.tagName.toLowerCase()}${classes ? '.' + classes : ''}>`;
    };
    const clips = (style: CSSStyleDeclaration) =>
      style.overflowX !== 'visible' || style.overflowY !== 'visible';
    const scrolls = (value: string) => value === 'auto' || value === 'scroll';

    // Scrolls every box that a person can scroll so the control comes into
    // view, the way the browser's own "nearest" scrolling does, keeping
    // clear of the box's scroll padding (a sticky table header).
    // The ancestors whose overflow can clip the element: a fixed or absolute
    // box escapes every ancestor up to the one that holds it.
    const clippingAncestors = (el: HTMLElement): HTMLElement[] => {
      const found: HTMLElement[] = [];
      let position = getComputedStyle(el).position;
      for (let box = el.parentElement; box; box = box.parentElement) {
        const style = getComputedStyle(box);
        const holdsFixed =
          style.transform !== 'none' ||
          style.filter !== 'none' ||
          /paint|layout|strict|content/.test(style.contain);
        const holds =
          position === 'fixed'
            ? holdsFixed
            : position === 'absolute'
              ? style.position !== 'static' || holdsFixed
              : true;
        if (!holds) continue;
        found.push(box);
        position = style.position;
      }
      return found;
    };

    const scrolled = new Map<HTMLElement, [number, number]>();
    const reveal = (el: HTMLElement) => {
      for (const box of clippingAncestors(el)) {
        const style = getComputedStyle(box);
        const canY = scrolls(style.overflowY) && box.scrollHeight > box.clientHeight;
        const canX = scrolls(style.overflowX) && box.scrollWidth > box.clientWidth;
        if (!canX && !canY) continue;
        if (!scrolled.has(box)) scrolled.set(box, [box.scrollTop, box.scrollLeft]);
        const outer = box.getBoundingClientRect();
        const r = el.getBoundingClientRect();
        if (canY) {
          const top = outer.top + box.clientTop + (parseFloat(style.scrollPaddingTop) || 0);
          const bottom =
            outer.top +
            box.clientTop +
            box.clientHeight -
            (parseFloat(style.scrollPaddingBottom) || 0);
          if (r.top < top) box.scrollTop -= top - r.top;
          else if (r.bottom > bottom) box.scrollTop += Math.min(r.bottom - bottom, r.top - top);
        }
        if (canX) {
          const left = outer.left + box.clientLeft;
          const right = left + box.clientWidth;
          if (r.left < left) box.scrollLeft -= left - r.left;
          else if (r.right > right) box.scrollLeft += Math.min(r.right - right, r.left - left);
        }
      }
    };

    const shown = [...root.querySelectorAll<HTMLElement>(controls)].filter((el) => {
      if (el.closest('.xterm')) return false; // the emulator's own input helper
      if (el.closest('[inert]')) return false; // no one can reach it
      if (!el.checkVisibility({ visibilityProperty: true })) return false;
      const r = el.getBoundingClientRect();
      return r.width > 0 && r.height > 0;
    });
    for (const el of shown) {
      reveal(el);
      const r = el.getBoundingClientRect();
      const slack = 0.5;
      if (
        r.left < -slack ||
        r.top < -slack ||
        r.right > innerWidth + slack ||
        r.bottom > innerHeight + slack
      ) {
        problems.push(
          `${name(el)} lies outside the window (${Math.round(r.left)},${Math.round(r.top)} ${Math.round(r.width)}x${Math.round(r.height)})`,
        );
        continue;
      }
      let clipped = false;
      for (const box of clippingAncestors(el)) {
        if (clipped) break;
        const style = getComputedStyle(box);
        if (!clips(style)) continue;
        const outer = box.getBoundingClientRect();
        const left = outer.left + box.clientLeft;
        const top = outer.top + box.clientTop;
        if (
          r.left < left - slack ||
          r.top < top - slack ||
          r.right > left + box.clientWidth + slack ||
          r.bottom > top + box.clientHeight + slack
        ) {
          problems.push(`${name(el)} is cut by ${name(box)}`);
          clipped = true;
        }
      }
      if (clipped) continue;
      const hit = document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2);
      if (!hit || !(hit === el || el.contains(hit))) {
        problems.push(`${name(el)} is covered by ${hit ? name(hit) : 'nothing'}`);
      }
    }

    // What carries a title or is a picture with a name says something; a
    // long text may end in an ellipsis, but nothing may be cut away whole.
    const marks = [...root.querySelectorAll<HTMLElement>('[title], [role=img]')].filter(
      (el) =>
        !el.matches(controls) &&
        !el.closest('.xterm, [inert]') &&
        el.checkVisibility({ visibilityProperty: true }),
    );
    for (const el of marks) {
      reveal(el);
      const r = el.getBoundingClientRect();
      if (r.width === 0 || r.height === 0) continue;
      let left = Math.max(r.left, 0);
      let right = Math.min(r.right, innerWidth);
      for (const box of clippingAncestors(el)) {
        if (!clips(getComputedStyle(box))) continue;
        const outer = box.getBoundingClientRect();
        left = Math.max(left, outer.left + box.clientLeft);
        right = Math.min(right, outer.left + box.clientLeft + box.clientWidth);
      }
      if (right - left < Math.min(r.width, 6)) problems.push(`${name(el)} is cut away`);
    }

    for (const [box, [top, left]] of scrolled) box.scrollTo({ top, left, behavior: 'instant' });

    // A label around a field names it with all its text: another control or
    // a help line inside it would end up in the field's name.
    for (const label of root.querySelectorAll('label')) {
      const inside = label.querySelectorAll('button, input, select, textarea, .field-help');
      if (inside.length > 1) problems.push(`${name(label)} holds more than its field`);
    }

    // A box with hidden overflow scrolls too when something inside it is
    // scrolled into view, and WebKit counts a box's end padding after its
    // children's border boxes, not their margin boxes: a child pulled into
    // the padding makes the box scroll sideways there, though not here.
    for (const dialog of document.querySelectorAll<HTMLElement>('[role=dialog]')) {
      for (const box of [dialog, ...dialog.querySelectorAll<HTMLElement>('*')]) {
        const style = getComputedStyle(box);
        const scroller =
          scrolls(style.overflowX) || (style.overflowX === 'hidden' && box.firstElementChild !== null);
        if (!scroller) continue;
        let width = box.scrollWidth;
        const inner = box.getBoundingClientRect().left + box.clientLeft - box.scrollLeft;
        for (const child of box.children) {
          if (/absolute|fixed/.test(getComputedStyle(child).position)) continue;
          const end = child.getBoundingClientRect().right - inner + (parseFloat(style.paddingRight) || 0);
          width = Math.max(width, Math.round(end));
        }
        if (width > box.clientWidth + 1) {
          problems.push(`${name(box)} in ${name(dialog)} scrolls sideways (${width} > ${box.clientWidth})`);
        }
      }
    }
    return problems;
  }, scope);
}
