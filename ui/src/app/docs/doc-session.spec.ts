import { ErrorHandler } from '@angular/core';
import { TestBed } from '@angular/core/testing';
import { marked } from 'marked';
import { project } from '../../testing/projects';
import { ScriptedHostBridge, deferred } from '../../testing/scripted-host-bridge';
import { HostBridge } from '../core/host/host-bridge';
import { RunStateService } from '../runs/run-state.service';
import { Project } from '../workspaces/workspace.model';
import { DOC_CUT_NOTE, DOC_FORMAT_FAILED_NOTE, DOC_PLAIN_NOTE, DocSession } from './doc-session';
import { ProjectDoc } from './docs.service';
import { projectRunId } from '../runs/runner-rules';

const admin = (): Project => {
  const base = project({ id: 'admin', name: 'Admin' });
  return { ...base, docs: { ...base.docs, readme: true, changelog: true } };
};

const storybookProject = (command: string | null): Project => {
  const base = project({ id: 'web', name: 'Web' });
  return { ...base, docs: { ...base.docs, storybook: true, storybook_command: command, storybook_port: null } };
};

const doc = (text: string, truncated = false): ProjectDoc => ({ text, truncated });

function setup(script: ConstructorParameters<typeof ScriptedHostBridge>[0] = {}) {
  // The back end's Markdown, spoken by marked in its place.
  const bridge = new ScriptedHostBridge({
    render_markdown: (args) => marked.parse(String(args['text']), { async: false }),
    ...script,
  });
  const errors: unknown[] = [];
  TestBed.configureTestingModule({
    providers: [
      DocSession,
      { provide: HostBridge, useValue: bridge },
      { provide: ErrorHandler, useValue: { handleError: (e: unknown) => errors.push(e) } },
    ],
  });
  return { session: TestBed.inject(DocSession), bridge, errors, runs: TestBed.inject(RunStateService) };
}

describe('DocSession documents', () => {
  it('drops the late answer of a tab the user has left', async () => {
    const readme = deferred<ProjectDoc>();
    const { session, bridge } = setup({
      read_project_doc: (args) => (args['kind'] === 'readme' ? readme.promise : doc('# Changes')),
    });
    const first = session.open(admin(), 'readme');
    expect(session.html()).toBeNull();
    await session.open(admin(), 'changelog');
    expect(session.html()?.innerHTML).toContain('>Changes</h1>');
    readme.resolve(doc('# Readme'));
    await first;
    expect(session.html()?.innerHTML).toContain('Changes');
    expect(session.document()?.tab).toBe('changelog');
    expect(bridge.callsOf('read_project_doc')).toEqual([
      { path: '/w/admin', kind: 'readme' },
      { path: '/w/admin', kind: 'changelog' },
    ]);
  });

  it("has Markdown rendered by the back end and sanitises its HTML; OpenAPI never goes there", async () => {
    const { session, bridge } = setup({
      read_project_doc: (args) => doc(args['kind'] === 'openapi' ? 'a: <b>' : '# Readme'),
      render_markdown: () => '<h1>Readme</h1>\n<script>alert(1)</script><p><input name="user"> <button>Go</button></p>',
    });
    const api = { ...admin(), docs: { ...admin().docs, openapi_file: 'openapi.yaml' } };
    await session.open(api, 'readme');
    expect(session.html()?.innerHTML).toBe('<h1 id="user-content-readme">Readme</h1>\n<p> Go</p>');
    await session.open(api, 'openapi');
    expect(session.html()?.innerHTML).toBe('<pre><code>a: &lt;b&gt;</code></pre>');
    expect(bridge.callsOf('render_markdown')).toEqual([{ text: '# Readme' }]);
  });

  it('drops a long document that the user leaves while it is sanitised', async () => {
    const long = Array.from({ length: 4000 }, (_, n) => `<h2>${n}</h2>\n<p>text ${n}</p>`).join('\n');
    const rendered = deferred<string>();
    const { session } = setup({
      read_project_doc: (args) => doc(`# ${String(args['kind'])}`),
      render_markdown: (args) => (args['text'] === '# readme' ? rendered.promise : '<p>changes</p>'),
    });
    const shown = vi.spyOn(session.html, 'set');
    const first = session.open(admin(), 'readme');
    rendered.resolve(long);
    // The first slice is done and the sanitiser pauses.
    await new Promise((resolve) => setTimeout(resolve));
    await session.open(admin(), 'changelog');
    await first;
    const html = shown.mock.calls.map(([html]) => html?.innerHTML).filter((html) => html !== undefined);
    expect(html).toEqual(['<p>changes</p>']);
    expect(session.document()?.tab).toBe('changelog');
  });

  it('shows a document whose formatting failed as plain text, and logs why', async () => {
    const failures: { name: string; reply: () => unknown }[] = [
      { name: 'renderer missing', reply: () => Promise.reject('Cannot start the Markdown renderer: No such file or directory') },
      { name: 'renderer crashed', reply: () => Promise.reject('The Markdown renderer failed with status 139') },
      { name: 'an error object', reply: () => Promise.reject(new Error('bridge gone')) },
      { name: 'not a text', reply: () => ({ html: '<p>x</p>' }) },
    ];
    for (const failure of failures) {
      TestBed.resetTestingModule();
      const { session, errors } = setup({
        read_project_doc: () => doc('# Title <b>x</b>\n', true),
        render_markdown: failure.reply,
      });
      await session.open(admin(), 'readme');
      expect(session.document()?.error, failure.name).toBeNull();
      expect(session.notes(), failure.name).toEqual([DOC_CUT_NOTE, DOC_FORMAT_FAILED_NOTE]);
      expect(session.html()?.innerHTML, failure.name).toBe('<pre><code># Title &lt;b&gt;x&lt;/b&gt;\n</code></pre>');
      expect(errors, failure.name).toHaveLength(1);
    }
  });

  it('says when a document is cut or shown as plain text, and only for that document', async () => {
    const texts: Record<string, ProjectDoc> = {
      readme: doc('| a |\n|---|\n| 1 |\n', true),
      changelog: doc('# Changes <b>x</b>\n'),
    };
    const { session } = setup({
      read_project_doc: (args) => texts[String(args['kind'])],
      render_markdown: (args) => (String(args['text']).startsWith('# Changes') ? null : '<table></table>'),
    });
    await session.open(admin(), 'readme');
    expect(session.notes()).toEqual([DOC_CUT_NOTE]);
    expect(session.html()?.innerHTML).toBe('<table></table>');
    // Given up on by the back end: the text as written, escaped.
    await session.open(admin(), 'changelog');
    expect(session.notes()).toEqual([DOC_PLAIN_NOTE]);
    expect(session.html()?.innerHTML).toBe('<pre><code># Changes &lt;b&gt;x&lt;/b&gt;\n</code></pre>');
    const shown = session.open(admin(), 'readme');
    expect(session.notes()).toEqual([]);
    await shown;
    expect(session.notes()).toEqual([DOC_CUT_NOTE]);
    session.close();
    expect(session.notes()).toEqual([]);
  });

  it('shows a fixed text for a failed read, and drops a late failure', async () => {
    const late = deferred<ProjectDoc>();
    let calls = 0;
    const { session } = setup({
      read_project_doc: () => (++calls === 1 ? late.promise : Promise.reject('No such file')),
    });
    const first = session.open(admin(), 'readme');
    await session.open(admin(), 'changelog');
    expect(session.document()?.error).toBe('Could not read the document');
    await session.open(admin(), 'readme');
    late.reject('late failure');
    await first;
    expect(session.document()).toMatchObject({ tab: 'readme', error: 'Could not read the document' });
  });

  it('hands web links to the opener, scrolls to anchors, follows nothing else', async () => {
    const { session, bridge, errors } = setup({ 'plugin:opener|open_url': () => Promise.reject('no browser') });
    const root = document.createElement('article');
    root.innerHTML =
      '<p>text <a href="https://x.test/">x</a> <a href="guide.md">g</a> <a href="#Set-Up">s</a></p>' +
      '<h2 id="user-content-Set-Up">Set up</h2>';
    const heading = root.querySelector('h2')!;
    heading.scrollIntoView = vi.fn();
    const click = (target: Element, init: MouseEventInit = {}, type = 'click') => {
      const event = new MouseEvent(type, { cancelable: true, ...init });
      Object.defineProperty(event, 'target', { value: target });
      Object.defineProperty(event, 'currentTarget', { value: root });
      session.openLink(event);
      return event.defaultPrevented;
    };
    const [web, relative, anchor] = root.querySelectorAll('a');
    expect(click(root.querySelector('p')!)).toBe(false);
    expect(click(relative)).toBe(true);
    expect(click(web, { button: 1 }, 'auxclick')).toBe(true);
    expect(bridge.callsOf('plugin:opener|open_url')).toEqual([]);
    expect(click(anchor)).toBe(true);
    expect(heading.scrollIntoView).toHaveBeenCalledTimes(1);
    expect(click(web)).toBe(true);
    expect(bridge.callsOf('plugin:opener|open_url')).toEqual([{ url: 'https://x.test/' }]);
    await vi.waitFor(() => expect(errors).toEqual(['no browser']));
  });
});

describe('DocSession windows', () => {
  it('starts Storybook, opens its window and closes the bar', async () => {
    const { session, bridge } = setup({
      open_storybook: () => 'http://127.0.0.1:6006',
      open_doc_window: () => null,
    });
    session.open(admin(), 'readme');
    const done = session.storybook(storybookProject('npm run storybook'));
    expect(session.document()).toBeNull();
    expect(session.browser()).toEqual({ title: 'Web Storybook', status: 'Starting Storybook…', slot: 'storybook:web' });
    await done;
    expect(session.browser()).toBeNull();
    expect(bridge.callsOf('open_storybook')).toEqual([
      { projectId: 'web', path: '/w/web', command: 'npm run storybook', port: 6006 },
    ]);
    expect(bridge.callsOf('open_doc_window')).toEqual([
      { projectId: 'web', title: 'Web Storybook', url: 'http://127.0.0.1:6006', kind: 'storybook' },
    ]);
  });

  it('reports a Storybook that was not detected or did not start', async () => {
    const { session, bridge } = setup({ open_storybook: () => Promise.reject('Storybook did not answer') });
    await session.storybook(storybookProject(null));
    expect(session.browser()).toEqual({ title: 'Web Storybook', status: 'Storybook was not detected', slot: 'storybook:web' });
    expect(bridge.callsOf('open_storybook')).toEqual([]);
    await session.storybook(storybookProject('npm run storybook'));
    expect(session.browser()?.status).toBe('Storybook did not start');
  });

  it('opens no window when the bar was closed meanwhile, but brings a failure back', async () => {
    const address = deferred<string>();
    const { session, bridge } = setup({ open_storybook: () => address.promise, open_doc_window: () => null });
    const started = session.storybook(storybookProject('npm run storybook'));
    session.close();
    address.resolve('http://127.0.0.1:6006');
    await started;
    expect(bridge.callsOf('open_doc_window')).toEqual([]);
    expect(session.browser()).toBeNull();

    const failing = deferred<string>();
    bridge.on('open_storybook', () => failing.promise);
    const again = session.storybook(storybookProject('npm run storybook'));
    session.close();
    failing.reject('boom');
    await again;
    expect(session.browser()).toEqual({ title: 'Web Storybook', status: 'Storybook did not start', slot: 'storybook:web' });
  });

  it("never lets an earlier request's late answer replace what a later one shows", async () => {
    const first = deferred<string>();
    const firstWindow = deferred<null>();
    const { session, bridge } = setup({
      open_storybook: (args) => (args['projectId'] === 'web' ? first.promise : 'http://127.0.0.1:6007'),
      open_doc_window: (args) => (args['projectId'] === 'web' ? firstWindow.promise : null),
    });
    const other = (): Project => ({ ...storybookProject('npm run storybook'), id: 'shop', name: 'Shop' });

    // A fails after B was asked for: B's bar stays and B's window opens.
    const a = session.storybook(storybookProject('npm run storybook'));
    const b = session.storybook(other());
    first.reject('Storybook did not answer');
    await Promise.all([a, b]);
    expect(session.browser()).toBeNull();
    expect(bridge.callsOf('open_doc_window').map((c) => c['projectId'])).toEqual(['shop']);

    // A's window opens late, after B's bar is up: B's bar stays.
    const again = deferred<string>();
    bridge.on('open_storybook', (args) => (args['projectId'] === 'web' ? again.promise : new Promise(() => undefined)));
    const a2 = session.storybook(storybookProject('npm run storybook'));
    again.resolve('http://127.0.0.1:6006');
    await vi.waitFor(() => expect(bridge.callsOf('open_doc_window')).toHaveLength(2));
    void session.storybook(other());
    firstWindow.reject('window refused');
    await a2;
    expect(session.browser()).toEqual({ title: 'Shop Storybook', status: 'Starting Storybook…', slot: 'storybook:shop' });

    // A document opened meanwhile stays when a window request fails late.
    const late = deferred<string>();
    bridge.on('open_storybook', () => late.promise);
    bridge.on('read_project_doc', () => doc('# Admin'));
    const a3 = session.storybook(storybookProject('npm run storybook'));
    await session.open(admin(), 'readme');
    late.reject('boom');
    await a3;
    expect(session.browser()).toBeNull();
    expect(session.html()?.innerHTML).toContain('Admin');
  });

  it('opens Swagger only for a running project that has it', async () => {
    const { session, bridge, runs } = setup({ open_doc_window: () => Promise.reject('window refused') });
    const base = project({ id: 'api', name: 'Api', project_type: 'SpringBoot' });
    const api: Project = { ...base, docs: { ...base.docs, swagger_path: 'swagger-ui.html' } };
    await session.swagger(base);
    expect(session.browser()).toEqual({ title: 'Api API', status: 'Swagger was not detected', slot: 'swagger:api' });
    await session.swagger(api);
    expect(session.browser()?.status).toBe('Start the project to open Swagger');
    runs.seedRunning([projectRunId(api)]);
    await session.swagger(api);
    expect(session.browser()?.status).toBe('Could not open Swagger');
    expect(bridge.callsOf('open_doc_window')).toEqual([
      { projectId: 'api', title: 'Api API', url: 'http://127.0.0.1:8080/swagger-ui.html', kind: 'swagger' },
    ]);
  });
});
