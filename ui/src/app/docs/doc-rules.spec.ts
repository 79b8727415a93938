import { project } from '../../testing/projects';
import { Project, ProjectDocs } from '../workspaces/workspace.model';
import { docLinkOf, docTabs, swaggerUrlFor } from './doc-rules';

function withDocs(docs: Partial<ProjectDocs>, fields: Partial<Project> = {}): Project {
  const base = project({ id: 'p', ...fields });
  return { ...base, docs: { ...base.docs, ...docs } };
}

describe('docTabs', () => {
  it('lists the documents a project has, README first, OpenAPI last', () => {
    expect(docTabs(withDocs({}))).toEqual([]);
    expect(docTabs(withDocs({ openapi_file: 'docs/openapi.yaml' }))).toEqual(['openapi']);
    expect(docTabs(withDocs({ openapi_file: 'api.json', changelog: true, readme: true }))).toEqual([
      'readme',
      'changelog',
      'openapi',
    ]);
  });
});

describe('docLinkOf', () => {
  function click(markup: string, selector: string): EventTarget | null {
    const root = document.createElement('div');
    root.innerHTML = markup;
    return root.querySelector(selector);
  }

  const cases: [string, string, string, ReturnType<typeof docLinkOf>][] = [
    ['a web address around the clicked element', '<a href="https://x.test/a"><code>x</code></a>', 'code', { kind: 'external', href: 'https://x.test/a' }],
    ['plain http in capitals', '<a href=" HTTP://x.test/ ">x</a>', 'a', { kind: 'external', href: 'HTTP://x.test/' }],
    ['mail', '<a href="mailto:a@x.test">m</a>', 'a', { kind: 'external', href: 'mailto:a@x.test' }],
    ['phone', '<a href="tel:+123">t</a>', 'a', { kind: 'external', href: 'tel:+123' }],
    ['an image-map area', '<map><area href="https://x.test/"></map>', 'area', { kind: 'external', href: 'https://x.test/' }],
    ['an anchor, unescaped', '<a href="#set%20up">s</a>', 'a', { kind: 'anchor', id: 'set up' }],
    ['a malformed escape', '<a href="#a%zz">s</a>', 'a', { kind: 'anchor', id: 'a%zz' }],
    ['an empty address', '<a href="">e</a>', 'a', { kind: 'none' }],
    ['a bare hash', '<a href="#">e</a>', 'a', { kind: 'none' }],
    ['no address', '<a>n</a>', 'a', { kind: 'none' }],
    ['a relative address', '<a href="docs/guide.md">g</a>', 'a', { kind: 'none' }],
    ['a rooted address', '<a href="/">r</a>', 'a', { kind: 'none' }],
    ['a query only', '<a href="?x=1">q</a>', 'a', { kind: 'none' }],
    ['a scheme-relative address', '<a href="//x.test/">s</a>', 'a', { kind: 'none' }],
    ['another scheme', '<a href="file:///etc/passwd">f</a>', 'a', { kind: 'none' }],
    ['a rooted area', '<map><area href="/"></map>', 'area', { kind: 'none' }],
    ['an SVG link', '<svg><a href="/x"><text>s</text></a></svg>', 'text', { kind: 'none' }],
    ['no link', '<p>text</p>', 'p', null],
  ];
  it.each(cases)('%s', (_name, markup, selector, link) => {
    expect(docLinkOf(click(markup, selector))).toEqual(link);
  });

  it('is null without a target', () => {
    expect(docLinkOf(null)).toBeNull();
  });
});

describe('swaggerUrlFor', () => {
  const cases: [string, Partial<ProjectDocs>, Project['project_type'], string | null, string | null][] = [
    ['no swagger path', { swagger_path: null, api_port: 3000 }, 'Node', 'localhost:4000', null],
    ['the last port in the log wins', { swagger_path: '/docs' }, 'Node', 'at localhost:4201\nthen 127.0.0.1:4300 up', 'http://127.0.0.1:4300/docs'],
    ['the api port without a log line', { swagger_path: 'api-docs', api_port: 3100 }, 'Node', 'no address', 'http://127.0.0.1:3100/api-docs'],
    ['SpringBoot default', { swagger_path: '/swagger-ui/index.html' }, 'SpringBoot', null, 'http://127.0.0.1:8080/swagger-ui/index.html'],
    ['other kinds default', { swagger_path: '/api-docs' }, 'Go', null, 'http://127.0.0.1:3000/api-docs'],
  ];
  it.each(cases)('%s', (_name, docs, type, log, url) => {
    expect(swaggerUrlFor(withDocs(docs, { project_type: type }), log)).toBe(url);
  });
});
