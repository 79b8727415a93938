import { project } from '../../testing/projects';
import { Project, ProjectDocs } from '../workspaces/workspace.model';
import { docLinkOf, docTabs, openApiMarkup, sanitizeDocument, showInSlices, swaggerUrlFor } from './doc-rules';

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

const keepGoing = async () => true;

describe('sanitizeDocument', () => {
  it('strips scripts, inline handlers and script links', async () => {
    const html = await sanitizeDocument(
      '<h1>Title</h1>\n<p>Some <em>text</em>.</p>\n<script>alert(1)</script>\n<img src="x.png" onerror="alert(2)">\n' +
        '<p><a href="javascript:alert(3)">go</a></p>',
      keepGoing,
    );
    expect(html).toContain('<h1 id="user-content-title">Title</h1>');
    expect(html).toContain('<em>text</em>');
    expect(html).not.toContain('<script');
    expect(html).not.toContain('onerror');
    expect(html).not.toContain('javascript:');
  });

  it("keeps a document's style elements from reaching the page, also the leading ones", async () => {
    const html = await sanitizeDocument(
      '<style>body { display: none }</style>\n<p align="center">Logo</p><style>p { color: red }</style>',
      keepGoing,
    );
    expect(html).not.toContain('<style');
    expect(html).not.toContain('display: none');
    expect(html).not.toContain('color: red');
    expect(html).toContain('<p align="center">Logo</p>');
  });

  it('sanitises a long document in slices, numbering headings across them, and stops when it is not wanted', async () => {
    const release = (n: number) =>
      `<h2>1.${n}.0</h2>\n<ul>\n<li>Fix <code>x</code> (<a href="https://x.test/${n}" onclick="a()">#${n}</a>)</li>\n</ul>\n`;
    const long = Array.from({ length: 600 }, (_, n) => release(n % 200)).join('');
    let pauses = 0;
    const sliced = await sanitizeDocument(long, async () => (++pauses, true));
    const whole = document.createElement('div');
    whole.innerHTML = sliced ?? '';
    expect(whole.querySelectorAll('li a[href^="https://x.test/"]')).toHaveLength(600);
    expect(whole.querySelector('[onclick]')).toBeNull();
    // Repeated headings are numbered across slices.
    expect(whole.querySelectorAll('h2')[599].id).toBe('user-content-11990-2');
    expect(pauses).toBeGreaterThan(0);
    let asked = 0;
    expect(await sanitizeDocument(long, async () => ++asked < 2)).toBeNull();
    expect(asked).toBe(2);
  });

  it('shows an OpenAPI text verbatim, its markup escaped and quotes kept', async () => {
    const markup = openApiMarkup('a: "<b>x</b> & \'y\'"');
    expect(markup).toBe('<pre><code>a: "&lt;b&gt;x&lt;/b&gt; &amp; \'y\'"</code></pre>');
    expect(await sanitizeDocument(markup, keepGoing)).toBe(markup);
  });
});

describe('showInSlices', () => {
  afterEach(() => vi.restoreAllMocks());

  it('puts the top at once and the rest a slice per frame, and stops when told', () => {
    // Each look at the clock finds 30 ms gone: a few thousand characters per frame.
    let clock = 0;
    vi.spyOn(performance, 'now').mockImplementation(() => (clock += 30));
    const frames: (() => void)[] = [];
    const target = document.createElement('article');
    target.innerHTML = '<p>old</p>';
    const html = Array.from({ length: 100 }, (_, n) => `<p>${n} ${'x'.repeat(1000)}</p>`).join('\n');
    showInSlices(target, html, (step) => frames.push(step));
    const first = target.querySelectorAll('p').length;
    expect(target.textContent).not.toContain('old');
    expect(first).toBeGreaterThan(0);
    expect(first).toBeLessThan(100);
    while (frames.length) frames.shift()!();
    expect(target.innerHTML).toBe(html);

    const stopped = document.createElement('article');
    const stop = showInSlices(stopped, html, (step) => frames.push(step));
    stop();
    frames.shift()!();
    expect(stopped.querySelectorAll('p')).toHaveLength(first);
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

describe('sanitizeDocument anchors and markup', () => {
  async function render(html: string): Promise<HTMLElement> {
    const root = document.createElement('div');
    root.innerHTML = (await sanitizeDocument(html, keepGoing)) ?? '';
    return root;
  }

  it('gives headings ids from their text, repeats numbered, written ids kept', async () => {
    const root = await render(
      '<h1>Set up <em>now</em></h1>\n<h2>Set up now</h2>\n<h2>Ünïcode &amp; Co.</h2>\n<h2 id="own">Own</h2>\n<h2>!!!</h2>',
    );
    expect([...root.querySelectorAll('h1, h2')].map((h) => h.id)).toEqual([
      'user-content-set-up-now',
      'user-content-set-up-now-1',
      'user-content-ünïcode--co',
      'user-content-own',
      '',
    ]);
  });

  it("prefixes the document's own ids and names, so none clashes with the app or the page's globals", async () => {
    const root = await render('<a name="location">x</a>\n\n<p id="branch-title">y</p>');
    expect(root.querySelector('a')?.getAttribute('name')).toBe('user-content-location');
    expect(root.querySelector('p[id]')?.id).toBe('user-content-branch-title');
  });

  // Nothing in a document may draw a field or a button inside the app (a fake
  // sign-in box); the text around them stays.
  const controls: [string, string, string][] = [
    ['a form', '<form action="/login"><p>Account</p></form>', 'form'],
    ['a text field', '<p>User <input name="user" placeholder="name"></p>', 'input'],
    ['a password field inside a form', '<form><input type="password" value="x"></form>', 'input, form'],
    ['a button', '<p><button type="submit">Sign in</button></p>', 'button'],
    ['a select and its options', '<select><option>Admin</option><option selected>User</option></select>', 'select, option'],
    ['an option alone', '<datalist id="d"><option value="a">A</option></datalist>', 'option'],
    ['a text area', '<textarea rows="3">Paste your token</textarea>', 'textarea'],
    ['a checkbox', '<ul><li><input type="checkbox" checked disabled> done</li></ul>', 'input'],
    ['an editable box', '<div contenteditable="true">Type here</div>', '[contenteditable]'],
  ];
  it.each(controls)('drops %s', async (_name, html, selector) => {
    const root = await render(html);
    expect(root.querySelector(selector)).toBeNull();
    expect(root.querySelector('input, button, select, textarea, option, form')).toBeNull();
  });

  it('keeps the text of dropped controls and ordinary README markup, drops popovers', async () => {
    const root = await render(
      '<form action="/"><button>Sign in</button><textarea>token</textarea></form>\n' +
        '<div popover id="p">x</div><a popovertarget="p">open</a>\n' +
        '<p align="center"><img src="logo.png" width="120"></p>\n<details><summary>More</summary>text</details>\n' +
        '<table><thead><tr><th>a</th><th>b</th></tr></thead><tbody><tr><td>1</td><td>2</td></tr></tbody></table>',
    );
    expect(root.textContent).toContain('Sign in');
    expect(root.textContent).toContain('token');
    expect(root.querySelector('[popover], [popovertarget]')).toBeNull();
    expect(root.querySelector('p[align="center"] img[width="120"]')).not.toBeNull();
    expect(root.querySelector('details summary')?.textContent).toBe('More');
    expect(root.querySelectorAll('table td')).toHaveLength(2);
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
