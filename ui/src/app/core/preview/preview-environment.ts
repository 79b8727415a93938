// The environment files of the preview: copied from samples on first use and
// then edited in memory, by the rules the back end applies to real files.
import { EnvFile, EnvVariable, envFileLabel, envFormatOf, mergeEnvFile } from '../../environment/env-rules';
import { ProjectType } from '../../workspaces/workspace.model';
import { SAMPLE_ROOT } from './samples';

type Args = Record<string, unknown>;

function file(path: string, format: EnvFile['format'], variables: [string, string][]): EnvFile {
  return { path, format, label: envFileLabel(path, format), variables: variables.map(([key, value]) => ({ key, value })) };
}

function sampleEnvFiles(projectPath: string): EnvFile[] {
  switch (projectPath) {
    case `${SAMPLE_ROOT}/web-console`:
      return [
        file('src/environments/environment.development.ts', 'angular', [
          ['apiUrl', 'http://localhost:3000'],
          ['featureFlags', 'beta-tables'],
        ]),
        file('src/environments/environment.ts', 'angular', [['apiUrl', 'https://api.example.com']]),
      ];
    case `${SAMPLE_ROOT}/mobile`:
      return [
        file('.env', 'dotenv', [['SENTRY_DSN', '']]),
        file('env.json', 'json', [
          ['API_URL', 'http://10.0.2.2:3000'],
          ['FLAVOR', 'dev'],
        ]),
      ];
    case `${SAMPLE_ROOT}/billing-api`:
      return [
        file('.env', 'dotenv', [
          ['PORT', '3000'],
          ['DATABASE_URL', 'postgres://localhost:5432/billing'],
          ['STRIPE_KEY', 'sk_test_sample'],
        ]),
      ];
    case `${SAMPLE_ROOT}/payments`:
      return [
        file('src/main/resources/application.properties', 'properties', [
          ['server.port', '8080'],
          ['spring.datasource.url', 'jdbc:postgresql://localhost:5432/payments'],
        ]),
      ];
    default:
      return [];
  }
}

export class PreviewEnvironment {
  private readonly projects = new Map<string, EnvFile[]>();

  readonly handlers: [string, (args: Args) => unknown][] = [
    ['list_project_env', (args) => this.files(args).map((f) => structuredClone(f))],
    ['save_project_env', (args) => this.save(args)],
    ['delete_project_env', (args) => this.remove(args)],
  ];

  private files(args: Args): EnvFile[] {
    const path = String(args['path']);
    let files = this.projects.get(path);
    if (!files) this.projects.set(path, (files = sampleEnvFiles(path)));
    return files;
  }

  private save(args: Args): EnvFile {
    const files = this.files(args);
    const path = String(args['file']);
    const key = String(args['key']);
    const value = String(args['value']);
    let entry = files.find((f) => f.path === path);
    if (!entry) {
      const format = envFormatOf(String(args['projectType']) as ProjectType, path);
      if (!format) throw 'This file is not an environment file for the project';
      entry = file(path, format, []);
    }
    const variables: EnvVariable[] = entry.variables.some((v) => v.key === key)
      ? entry.variables.map((v) => (v.key === key ? { key, value } : v))
      : [...entry.variables, { key, value }];
    return this.store(args, { path: entry.path, format: entry.format, label: entry.label, variables });
  }

  private remove(args: Args): EnvFile {
    const key = String(args['key']);
    const entry = this.files(args).find((f) => f.path === String(args['file']));
    if (!entry || !entry.variables.some((v) => v.key === key)) throw 'Variable not found';
    return this.store(args, { ...entry, variables: entry.variables.filter((v) => v.key !== key) });
  }

  private store(args: Args, entry: EnvFile): EnvFile {
    this.projects.set(String(args['path']), mergeEnvFile(this.files(args), entry));
    return structuredClone(entry);
  }
}
