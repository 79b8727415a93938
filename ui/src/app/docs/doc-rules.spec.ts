import { project } from '../../testing/projects';
import { Project, ProjectDocs } from '../workspaces/workspace.model';
import { docLinkOf, docTabs, renderDocument, swaggerUrlFor } from './doc-rules';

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

describe('renderDocument', () => {
  it('renders Markdown and strips scripts and inline handlers', () => {
    const html = renderDocument(
      'readme',
      '# Title\n\nSome *text*.\n\n<script>alert(1)</script>\n\n<img src="x.png" onerror="alert(2)">\n\n[go](javascript:alert(3))',
    );
    expect(html).toContain('<h1>Title</h1>');
    expect(html).toContain('<em>text</em>');
    expect(html).not.toContain('<script');
    expect(html).not.toContain('onerror');
    expect(html).not.toContain('javascript:');
  });

  it("keeps a document's style elements from reaching the page", () => {
    const html = renderDocument('readme', '<style>body { display: none }</style>\n\n<p align="center">Logo</p>');
    expect(html).not.toContain('<style');
    expect(html).not.toContain('display: none');
    expect(html).toContain('<p align="center">Logo</p>');
  });

  it('shows an OpenAPI text verbatim, its markup escaped and quotes kept', () => {
    const html = renderDocument('openapi', 'a: "<b>x</b> & \'y\'"');
    expect(html).toBe('<pre><code>a: "&lt;b&gt;x&lt;/b&gt; &amp; \'y\'"</code></pre>');
  });
});

describe('docLinkOf', () => {
  function click(markup: string, selector: string): EventTarget | null {
    const root = document.createElement('div');
    root.innerHTML = markup;
    return root.querySelector(selector);
  }

  it('finds the link around the clicked element', () => {
    expect(docLinkOf(click('<a href="https://x.test/a"><code>x</code></a>', 'code'))).toEqual({
      kind: 'external',
      href: 'https://x.test/a',
    });
    expect(docLinkOf(click('<a href="docs/guide.md">g</a>', 'a'))).toEqual({ kind: 'external', href: 'docs/guide.md' });
    expect(docLinkOf(click('<a href="#set%20up">s</a>', 'a'))).toEqual({ kind: 'anchor', id: 'set up' });
    expect(docLinkOf(click('<a href="">e</a>', 'a'))).toBeNull();
    expect(docLinkOf(click('<a>n</a>', 'a'))).toBeNull();
    expect(docLinkOf(click('<p>text</p>', 'p'))).toBeNull();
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
