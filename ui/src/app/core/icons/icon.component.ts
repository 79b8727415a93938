import { ChangeDetectionStrategy, Component, ElementRef, effect, inject, input } from '@angular/core';
import { ICONS, IconNode } from './icons';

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
      const name = this.name();
      const node = this.icons[name];
      if (!node) throw new Error(`Unknown icon "${name}"`);
      this.host.nativeElement.replaceChildren(drawing(node, this.size()).cloneNode(true));
    });
  }
}

/** One finished drawing per icon and size; a table of projects clones them instead of building each anew. */
const drawings = new WeakMap<IconNode, Map<number, SVGSVGElement>>();

function drawing(node: IconNode, size: number): SVGSVGElement {
  let sizes = drawings.get(node);
  if (!sizes) drawings.set(node, (sizes = new Map()));
  let svg = sizes.get(size);
  if (svg) return svg;
  svg = document.createElementNS(SVG, 'svg');
  const attributes: Record<string, string> = {
    width: String(size),
    height: String(size),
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
    for (const [attribute, value] of Object.entries(attrs)) {
      if (value !== undefined) child.setAttribute(attribute, String(value));
    }
    svg.appendChild(child);
  }
  sizes.set(size, svg);
  return svg;
}
