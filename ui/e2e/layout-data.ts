// A workspace list as a busy user has it: long names and paths, long
// commands, several runners, every kind of project, many workspaces.
import { Project } from '../src/app/workspaces/workspace.model';
import { project } from '../src/testing/projects';
import { HostScript, Reply, projectDocs, renderedMarkdown } from './desktop-host';

export const ROOT = '/home/dev/work/acme-platform/services';
const ACTIVE_ID = '6d3c0f4e-0000-4000-8000-000000000001';

type Docs = Partial<Project['docs']>;

function at(id: string, fields: Partial<Omit<Project, 'docs'>> & { docs?: Docs } = {}): Project {
  const base = project({ id, path: `${ROOT}/${id}` });
  return { ...base, ...fields, docs: { ...base.docs, ...fields.docs } };
}

export function busyProjects(): Project[] {
  return [
    at('customer-identity-service', {
      project_type: 'SpringBoot',
      default_command: 'mvn spring-boot:run',
      git_branch: 'feature/IAM-4821-passwordless-login-for-enterprise-tenants',
      docs: {
        readme: true,
        changelog: true,
        swagger_path: '/swagger-ui/index.html',
        api_port: 8080,
        openapi_file: 'docs/openapi.yaml',
      },
      git: { dirty: true, ahead: 12, behind: 3 },
    }),
    at('admin-console', {
      project_type: 'Angular',
      default_command: 'npm run start -- --configuration development',
      runners: [
        { id: 'web', command: 'npm run start -- --configuration development', waitsFor: 'api' },
        { id: 'api', command: 'npm run mock-api -- --port 3100 --delay 250', waitsFor: null },
        { id: 'sb', command: 'npm run storybook -- --no-open', waitsFor: null },
      ],
      docs: {
        readme: true,
        storybook: true,
        storybook_command: 'npm run storybook',
        storybook_port: 6006,
        swagger_path: '/api-docs',
        api_port: 3100,
      },
      git: { dirty: false, ahead: 0, behind: 1 },
    }),
    at('billing-gateway', {
      project_type: 'SpringBoot',
      default_command: './mvnw spring-boot:run -Dspring-boot.run.profiles=local',
      git_branch: 'release/2026.12',
      docs: { swagger_path: '/api-docs', api_port: 8081 },
    }),
    at('ledger-jobs', {
      project_type: 'Java',
      default_command: '../gradlew bootRun',
      runners: [
        { id: 'jobs', command: '../gradlew bootRun', waitsFor: null },
        { id: 'db', command: 'docker compose up postgres', waitsFor: null },
      ],
      path: `${ROOT}/finance/batch/ledger-jobs`,
    }),
    at('notification-dispatcher-with-a-rather-long-folder-name', {
      project_type: 'Go',
      default_command: 'go run ./cmd/dispatcher --config ./config/local.yaml',
      git_branch: 'main',
      git: { dirty: true, ahead: 0, behind: 0 },
    }),
    at('desktop-shell', {
      project_type: 'Rust',
      default_command: 'cargo run --release --features tracing',
    }),
    at('field-technician-companion', {
      project_type: 'Flutter',
      default_command: 'flutter run -d linux',
      git_branch: null,
    }),
    at('storefront', {
      project_type: 'Node',
      default_command: 'npm run dev',
      docs: { readme: true },
    }),
    at('legacy-scripts', { project_type: 'Unknown', default_command: '' }),
    at('pricing-engine', {
      project_type: 'Go',
      default_command: 'go run .',
      git: { dirty: false, ahead: 1, behind: 0 },
    }),
  ];
}

const WORKSPACE_NAMES = [
  'Acme platform services and shared libraries (EU region)',
  'Labs',
  'Customer onboarding',
  'Data pipelines',
  'Mobile apps',
  'Internal tools and dashboards',
  'Open source contributions',
  'Client work: Northwind Traders',
  'Experiments',
];

export function storedList(): Record<string, unknown> {
  return {
    workspaces_list: WORKSPACE_NAMES.map((name, i) => ({
      id: i === 0 ? ACTIVE_ID : `6d3c0f4e-0000-4000-8000-0000000001${String(i).padStart(2, '0')}`,
      name,
      rootPath:
        i === 0
          ? ROOT
          : i === 1
            ? ''
            : `/home/dev/work/${name.toLowerCase().replace(/[^a-z]+/g, '-')}`,
      projects: i === 0 ? busyProjects() : [at(`project-${i}`)],
      createdAt: '2025-01-01T00:00:00.000Z',
      icon: { kind: 'lucide', name: i % 2 === 0 ? 'box' : 'rocket' },
    })),
  };
}

const lease = (
  id: string,
  name: string,
  port: number,
  preferred: number,
  command: string,
  listening: boolean,
) => ({
  project_id: id,
  project_name: name,
  port,
  preferred,
  moved: port !== preferred,
  listening,
  command,
});

const envFiles = [
  {
    path: 'src/main/resources/application.properties',
    format: 'properties',
    label: 'Default',
    variables: [
      { key: 'server.port', value: '8080' },
      {
        key: 'spring.datasource.url',
        value:
          'jdbc:postgresql://localhost:5432/identity?sslmode=disable&applicationName=customer-identity-service',
      },
      {
        key: 'spring.security.oauth2.resourceserver.jwt.issuer-uri',
        value: 'http://localhost:9000/realms/acme',
      },
    ],
  },
  {
    path: 'src/main/resources/application.yml',
    format: 'yaml',
    label: 'Default',
    variables: [
      { key: 'server.port', value: '8080' },
      { key: 'management.endpoints.web.exposure.include', value: 'health,info,prometheus' },
      // A gateway's filters: rows that differ only in their index and last names.
      { key: 'spring.cloud.gateway.default-filters[0].name', value: 'DedupeResponseHeader' },
      { key: 'spring.cloud.gateway.default-filters[0].args.name', value: 'Access-Control-Allow-Origin' },
      { key: 'spring.cloud.gateway.default-filters[0].args.strategy', value: 'RETAIN_UNIQUE' },
      { key: 'spring.cloud.gateway.default-filters[1].name', value: 'RequestRateLimiter' },
      { key: 'spring.cloud.gateway.default-filters[1].args.redis-rate-limiter.replenishRate', value: '10' },
      { key: 'spring.cloud.gateway.default-filters[1].args.redis-rate-limiter.burstCapacity', value: '20' },
      { key: 'spring.cloud.gateway.default-filters[1].args.key-resolver', value: '#{@userKeyResolver}' },
    ],
  },
  {
    path: 'src/main/resources/application-dev.properties',
    format: 'properties',
    label: 'Dev',
    variables: [
      { key: 'logging.level.com.acme.identity.authentication.passwordless', value: 'DEBUG' },
    ],
  },
  {
    path: '.env',
    format: 'dotenv',
    label: '.env',
    variables: [],
    error: 'Line 3: expected KEY=VALUE',
  },
];

const listing = (root: string, current: string): Reply => ({
  ok: {
    local: [current, 'main', 'develop'],
    remote: [
      'main',
      'develop',
      'release/2026.12',
      'feature/IAM-4821-passwordless-login-for-enterprise-tenants',
    ],
    current,
    root,
  },
});

const plans: Reply[] = [
  {
    ok: {
      plan: { kind: 'track_remote' },
      fetch_error: null,
      current_branch: 'main',
      repo_root: null,
    },
  },
  {
    ok: {
      plan: { kind: 'needs_base' },
      fetch_error: 'fatal: unable to access origin',
      current_branch: 'main',
      repo_root: null,
    },
  },
  {
    ok: {
      plan: { kind: 'blocked', reason: 'uncommitted_changes' },
      fetch_error: null,
      current_branch: 'main',
      repo_root: null,
    },
  },
  {
    ok: {
      plan: { kind: 'checkout_local', fast_forward: true, diverged: false },
      fetch_error: null,
      current_branch: 'main',
      repo_root: null,
    },
  },
  { err: 'Could not read this repository' },
];

const readme = [
  '# Customer identity service',
  '',
  'Passwordless login, tenants and sessions for every Acme product.',
  '',
  '| Variable | Default | Meaning |',
  '|---|---|---|',
  '| `IDENTITY_TOKEN_LIFETIME_SECONDS_FOR_ENTERPRISE_TENANTS` | 3600 | How long an access token lives |',
  '| `IDENTITY_ISSUER` | http://localhost:9000/realms/acme | Token issuer |',
  '',
  '```sh',
  './mvnw spring-boot:run -Dspring-boot.run.profiles=local -Dspring-boot.run.jvmArguments="-Xmx2g -XX:+UseG1GC"',
  '```',
  '',
  ...Array.from({ length: 40 }, (_, i) => `Paragraph ${i + 1}: sessions, tenants and tokens.`),
].join('\n');

export function busyHost(): HostScript {
  const projects = busyProjects();
  return {
    files: { 'workspaces.bin': storedList() },
    replies: {
      read_project_git: { err: 'no repository' },
      open_shell: { ok: null },
      write_to_pty: { ok: null },
      resize_pty: { ok: null },
      stop_project: { ok: null },
      start_project: [
        {
          ok: lease(
            'customer-identity-service',
            'customer-identity-service',
            8082,
            8080,
            'mvn spring-boot:run -Dspring-boot.run.arguments=--server.port=8082',
            false,
          ),
        },
        {
          ok: lease(
            'admin-console::api',
            'admin-console',
            3100,
            3100,
            'npm run mock-api -- --port 3100 --delay 250',
            false,
          ),
        },
        {
          ok: lease(
            'admin-console::sb',
            'admin-console',
            6006,
            6006,
            'npm run storybook -- --no-open',
            false,
          ),
        },
        {
          ok: lease(
            'admin-console::web',
            'admin-console',
            4201,
            4200,
            'npm run start -- --configuration development --port 4201',
            false,
          ),
        },
      ],
      list_ports: {
        ok: [
          lease(
            'admin-console::api',
            'admin-console',
            3100,
            3100,
            'npm run mock-api -- --port 3100 --delay 250',
            true,
          ),
          lease(
            'admin-console::web',
            'admin-console',
            4201,
            4200,
            'npm run start -- --configuration development --port 4201',
            true,
          ),
          lease(
            'admin-console::sb',
            'admin-console',
            6006,
            6006,
            'npm run storybook -- --no-open',
            false,
          ),
          lease(
            'customer-identity-service',
            'customer-identity-service',
            8082,
            8080,
            'mvn spring-boot:run -Dspring-boot.run.arguments=--server.port=8082,--spring.config.additional-location=file:/home/dev/work/acme-platform/config/customer-identity-service/local/',
            true,
          ),
        ],
      },
      list_project_env: { ok: envFiles },
      list_git_branches: projects.map((p, i) =>
        listing(i < 2 ? `${ROOT}/shared` : p.path, p.git_branch ?? 'main'),
      ),
      plan_branch_switch: plans,
      read_project_doc: projectDocs(readme),
      render_markdown: renderedMarkdown(readme),
      scan_folder: {
        ok: {
          projects: projects.map((p) => ({ ...p, runners: undefined })),
          skipped: [
            {
              name: 'notes-and-meeting-minutes',
              reason:
                'No angular.json, package.json, pom.xml, build.gradle, Cargo.toml, go.mod or pubspec.yaml',
            },
            { name: 'node_modules', reason: 'Ignored folder' },
          ],
          root_is_project: false,
        },
      },
      'plugin:dialog|open': { ok: '/home/dev/work/imported-projects-from-the-old-laptop' },
      system_info: {
        ok: {
          app_version: '1.0.0',
          built_at: 1760000000,
          os: 'Debian GNU/Linux',
          os_version: '13',
          arch: 'x86_64',
          home: '/home/dev',
          zsh: '/usr/bin/zsh',
          oh_my_zsh: true,
          starship: false,
          bash_version: null,
        },
      },
    },
  };
}
