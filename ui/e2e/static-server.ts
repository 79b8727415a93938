// Serves the built web UI the way the desktop host's scheme does: unknown
// paths get the page, and every HTML reply carries the application's
// content security policy.
import { execFileSync } from 'node:child_process';
import { readFile, stat } from 'node:fs/promises';
import { createServer, Server } from 'node:http';
import { AddressInfo } from 'node:net';
import path from 'node:path';

const TYPES: Record<string, string> = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.mjs': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.json': 'application/json',
  '.svg': 'image/svg+xml',
  '.png': 'image/png',
  '.ico': 'image/x-icon',
  '.woff': 'font/woff',
  '.woff2': 'font/woff2',
  '.ttf': 'font/ttf',
  '.txt': 'text/plain; charset=utf-8',
  '.scss': 'text/x-scss; charset=utf-8',
};

export const webRoot = path.resolve(
  process.env['QUELTO_WEB_DIST'] ?? path.join(__dirname, '../../build/release/web/browser'),
);

/** The policy the desktop window sends with the page, as the command runner prints it. */
export function applicationPolicy(): string {
  const runner = path.resolve(
    process.env['QUELTO_COMMAND_RUNNER'] ?? path.join(__dirname, '../../build/release/quelto-command-runner'),
  );
  return execFileSync(runner, ['--print-csp'], { encoding: 'utf8' }).trim();
}

async function isFile(file: string): Promise<boolean> {
  try {
    return (await stat(file)).isFile();
  } catch {
    return false;
  }
}

/** The file a request path names, with the page as the last resort. */
async function resolveFile(root: string, urlPath: string): Promise<string> {
  let name: string;
  try {
    name = decodeURIComponent(urlPath);
  } catch {
    name = urlPath;
  }
  name = name.replace(/\/+$/, '').replace(/^\/+/, '') || 'index.html';
  for (const candidate of [name, `${name}.html`, `${name}/index.html`]) {
    const file = path.resolve(root, candidate);
    if (file.startsWith(root + path.sep) && (await isFile(file))) return file;
  }
  return path.join(root, 'index.html');
}

export interface RunningServer {
  url: string;
  close(): Promise<void>;
}

export async function startStaticServer(root = webRoot, policy = applicationPolicy()): Promise<RunningServer> {
  const server: Server = createServer((request, response) => {
    const urlPath = new URL(request.url ?? '/', 'http://127.0.0.1').pathname;
    resolveFile(root, urlPath)
      .then(async (file) => {
        const body = await readFile(file);
        const type = TYPES[path.extname(file)] ?? 'application/octet-stream';
        const headers: Record<string, string> = {
          'Content-Type': type,
          'Cache-Control': 'no-store',
          'X-Content-Type-Options': 'nosniff',
        };
        if (type.startsWith('text/html')) headers['Content-Security-Policy'] = policy;
        response.writeHead(200, headers).end(body);
      })
      .catch((error: unknown) => response.writeHead(500).end(String(error)));
  });
  await new Promise<void>((resolve) => server.listen(0, '127.0.0.1', resolve));
  const { port } = server.address() as AddressInfo;
  return {
    url: `http://127.0.0.1:${port}`,
    close: () => new Promise<void>((resolve) => server.close(() => resolve())),
  };
}
