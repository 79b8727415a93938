import { ChangeDetectionStrategy, Component, ElementRef, effect, inject, input } from '@angular/core';
import { ICONS } from './icons';

const SVG = 'http://www.w3.org/2000/svg';

/** Draws one of the registered icons; any other name is an error. */
@Component({
  selector: 'app-icon',
  template: '',
  host: { class: 'icon', 'aria-hidden': 'true' },
  changeDetection: ChangeDetectionStrategy.OnPush,
})
export class IconComponent {
  readonly name = input.required<string>();
  readonly size = input(16);

  private readonly icons = inject(ICONS);
  private readonly host = inject<ElementRef<HTMLElement>>(ElementRef);

  constructor() {
    effect(() => {
      const node = this.icons[this.name()];
      if (!node) throw new Error(`Unknown icon "${this.name()}"`);
      const size = String(this.size());
      const svg = document.createElementNS(SVG, 'svg');
      const attributes: Record<string, string> = {
        width: size,
        height: size,
        viewBox: '0 0 24 24',
        fill: 'none',
        stroke: 'currentColor',
        'stroke-width': '2',
        'stroke-linecap': 'round',
        'stroke-linejoin': 'round',
      };
      for (const [key, value] of Object.entries(attributes)) svg.setAttribute(key, value);
      for (const [tag, attrs] of node) {
        const child = document.createElementNS(SVG, tag);
        for (const [key, value] of Object.entries(attrs)) {
          if (value !== undefined) child.setAttribute(key, String(value));
        }
        svg.appendChild(child);
      }
      this.host.nativeElement.replaceChildren(svg);
    });
  }
}
