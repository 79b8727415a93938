// The documents, Storybook and documentation windows of the preview.
import { SAMPLE_ROOT } from './samples';

type Args = Record<string, unknown>;

const README = (name: string, body: string): string => `# ${name}

${body}

## Getting started

\`\`\`bash
npm install
npm start
\`\`\`

- [Contributing](#contributing)
- [Issue tracker](https://example.com/issues)

## Contributing

Open a pull request against \`main\`.
`;

const SAMPLE_DOCS: Readonly<Record<string, Partial<Record<string, string>>>> = {
  'web-console': {
    readme: README('web-console', 'The **operator console** of the platform, with its Storybook of shared widgets.'),
  },
  'billing-api': {
    readme: README('billing-api', 'Invoices and payment intents. The API description is served at `/api-docs`.'),
  },
  payments: {
    readme: README('payments', 'The payment service. Swagger UI lives at `/swagger-ui/index.html`.'),
  },
  'admin-ui': {
    readme: README('admin-ui', 'Back-office tables and forms.'),
    changelog: `# Changelog

## 1.4.0

- Sortable columns in every table.
- Filter chips remember their state.

## 1.3.2

- Fixed the date picker in Safari.
`,
  },
  gateway: {
    openapi: `openapi: 3.0.3
info:
  title: Gateway
  version: 1.0.0
  description: Routes <b>every</b> request & checks its token.
paths:
  /health:
    get:
      summary: Liveness probe
      responses:
        "200":
          description: OK
`,
  },
};

function projectName(path: string): string {
  return path.split('/').filter((piece) => piece !== '').pop() ?? path;
}

function readDoc(args: Args): { text: string; truncated: boolean } {
  const path = String(args['path']);
  const kind = String(args['kind']);
  const name = projectName(path);
  const text = path.startsWith(`${SAMPLE_ROOT}/`) ? SAMPLE_DOCS[name]?.[kind] : undefined;
  if (text === undefined) throw `No ${kind} for ${name}`;
  return { text, truncated: false };
}

// The back end renders GitHub's flavour; marked speaks it too and is quick in
// the browsers the preview runs in. Loaded only when a preview document opens.
async function renderMarkdown(args: Args): Promise<string> {
  const { marked } = await import('marked');
  return marked.parse(String(args['text']), { async: false });
}

async function openStorybook(args: Args): Promise<string> {
  await new Promise((resolve) => setTimeout(resolve, 700));
  const port = typeof args['port'] === 'number' ? args['port'] : 6006;
  return `http://127.0.0.1:${port}`;
}

export const PREVIEW_DOC_HANDLERS: [string, (args: Args) => unknown][] = [
  ['read_project_doc', readDoc],
  ['render_markdown', renderMarkdown],
  ['open_storybook', openStorybook],
  [
    'open_doc_window',
    (args) => {
      window.open(String(args['url']), '_blank', 'noopener,noreferrer');
      return null;
    },
  ],
];
