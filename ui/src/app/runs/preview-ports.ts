// The browser preview's own port choice: no probes, only the other sessions' leases.
import { ProjectType } from '../workspaces/workspace.model';

const TRIES = 40;
const MAX_PORT = 65535;

/** The first port from the preferred one up that no other session holds, else preferred + 40. */
export function chooseLocalPort(preferred: number, held: ReadonlySet<number>): number {
  for (let k = 0; k < TRIES; k++) {
    const port = preferred + k;
    if (port > MAX_PORT) break;
    if (port >= 1 && !held.has(port)) return port;
  }
  return Math.min(preferred + TRIES, MAX_PORT);
}

/** The command with its port options set to the port, or with an option added that suits the kind. */
export function rewritePort(command: string, port: number, kind: ProjectType): string {
  const p = String(port);
  let out = command
    .replace(/(--port(?:=|\s+))\d+/g, `$1${p}`)
    .replace(/((?:^|\s)-p(?:=|\s+))\d+/g, `$1${p}`)
    .replace(/(--server\.port=)\d+/g, `$1${p}`)
    .replace(/((?:^|\s)PORT=)\d+/, `$1${p}`);
  if (out !== command) return out;
  switch (kind) {
    case 'SpringBoot':
      return command.includes('mvn')
        ? `${command} -Dspring-boot.run.arguments=--server.port=${p}`
        : `${command} --args=--server.port=${p}`;
    case 'Angular': {
      const first = command.trim().split(/\s+/)[0];
      return first === 'ng' || first === 'yarn' ? `${command} --port ${p}` : `${command} -- --port ${p}`;
    }
    case 'Flutter':
      return `${command} --web-port ${p}`;
    default:
      out = command.replace(/^PORT=\d*\s*/u, '');
      return `PORT=${p} ${out}`;
  }
}
