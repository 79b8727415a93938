import { ProjectType } from '../workspaces/workspace.model';
import {
  EnvFile,
  EnvFormat,
  envFileLabel,
  envFileNames,
  envFileStage,
  envFormatNote,
  envFormatOf,
  envKeyParts,
  envSuggestions,
  envVariableError,
  mergeEnvFile,
  missingEnvSlots,
  normalizeEnvName,
} from './env-rules';

describe('envFormatOf', () => {
  const cases: [ProjectType, string, EnvFormat | null][] = [
    ['Flutter', 'env.json', 'json'],
    ['Node', 'env.json', null],
    ['Angular', 'src/environments/environment.ts', 'angular'],
    ['Angular', 'src/environments/environment.prod-eu_1.ts', 'angular'],
    ['Angular', 'src/environments/environment..ts', null],
    ['Node', 'src/environments/environment.ts', null],
    ['SpringBoot', 'src/main/resources/application.properties', 'properties'],
    ['SpringBoot', 'src/main/resources/application-qa.properties', 'properties'],
    ['SpringBoot', 'src/main/resources/application.yml', 'yaml'],
    ['SpringBoot', 'src/main/resources/application-dev.yaml', 'yaml'],
    ['SpringBoot', 'src/main/resources/application-.yaml', null],
    ['Java', 'src/main/resources/application.properties', null],
    ['Go', '.env.test', 'dotenv'],
    ['Unknown', '.env', 'dotenv'],
    ['Node', '.env.qa', null],
    ['Node', 'config/.env', null],
    // Paths with empty, "." or ".." segments never name a file inside the project.
    ['Flutter', './env.json', null],
    ['Angular', 'src//environments/environment.ts', null],
    ['SpringBoot', 'src/main/resources/../resources/application.yml', null],
  ];
  it.each(cases)('%s %s gives %s', (type, path, format) => {
    expect(envFormatOf(type, path)).toBe(format);
  });
});

describe('names, stages and labels', () => {
  it('normalises accents, case and blanks away', () => {
    expect(normalizeEnvName('  Produção ')).toBe('producao');
    expect(normalizeEnvName('HOMOLOGAÇÃO')).toBe('homologacao');
  });

  const labels: [string, EnvFormat, string, string | null][] = [
    ['env.json', 'json', 'Dart define', null],
    ['src/environments/environment.ts', 'angular', 'Production', 'prod'],
    ['src/environments/environment.development.ts', 'angular', 'Dev', 'dev'],
    ['src/environments/environment.test.ts', 'angular', 'QA', 'qa'],
    ['src/environments/environment.Produção.ts', 'angular', 'Production', 'prod'],
    ['src/environments/environment.mock.ts', 'angular', 'Mock', null],
    ['src/main/resources/application.properties', 'properties', 'Default', null],
    ['src/main/resources/application-homolog.properties', 'properties', 'QA', 'qa'],
    ['src/main/resources/application-local.yml', 'yaml', 'local', null],
    ['src/main/resources/application.yml', 'yaml', 'Default', null],
    ['.env', 'dotenv', '.env', null],
    ['.env.local', 'dotenv', '.env.local', null],
    ['.env.production', 'dotenv', 'Production', 'prod'],
    ['.env.staging', 'dotenv', 'QA', 'qa'],
    ['.env.test', 'dotenv', 'QA', 'qa'],
  ];
  it.each(labels)('%s (%s) is labelled %s with stage %s', (path, format, label, stage) => {
    expect(envFileLabel(path, format)).toBe(label);
    expect(envFileStage(path, format)).toBe(stage);
  });

  it('has notes only for the formats that need a warning', () => {
    expect(envFormatNote('angular')).toBe('Bundled into the client. Do not put secrets here.');
    expect(envFormatNote('json')).toBe('Passed with --dart-define-from-file.');
    expect(['dotenv', 'properties', 'yaml'].map((f) => envFormatNote(f as EnvFormat))).toEqual([null, null, null]);
  });
});

describe('suggested files', () => {
  const labelsOf = (type: ProjectType, existing: string[], creating: string | null = null) =>
    missingEnvSlots(type, existing, creating).map((slot) => slot.label);

  it('suggests the usual files of each kind with format and label', () => {
    expect(envSuggestions('Flutter')).toEqual([
      { path: '.env', format: 'dotenv', label: '.env' },
      { path: 'env.json', format: 'json', label: 'Dart define' },
    ]);
    expect(envSuggestions('SpringBoot').map((s) => s.format)).toEqual(['properties', 'dotenv']);
    expect(envSuggestions('Rust')).toEqual([{ path: '.env', format: 'dotenv', label: '.env' }]);
  });

  it('offers what is still missing, by path and by stage', () => {
    expect(labelsOf('Angular', [])).toEqual(['Production', 'Dev', 'QA']);
    expect(labelsOf('Angular', ['src/environments/environment.test.ts'])).toEqual(['Production', 'Dev']);
    // A stage counts across formats.
    expect(labelsOf('Angular', ['.env.development'])).toEqual(['Production', 'QA']);
    expect(labelsOf('SpringBoot', ['src/main/resources/application.yml'])).toEqual(['Default', '.env']);
    expect(labelsOf('Flutter', ['.env'])).toEqual(['Dart define']);
    expect(labelsOf('Flutter', [], 'env.json')).toEqual(['.env']);
    expect(labelsOf('Node', ['.env'])).toEqual([]);
  });
});

describe('envVariableError', () => {
  const cases: [EnvFormat, string, string, string | null][] = [
    ['dotenv', 'API_URL', 'http://x', null],
    ['dotenv', '', 'x', 'Invalid variable name'],
    ['dotenv', '1PORT', 'x', 'Invalid variable name'],
    ['angular', 'api.url', 'x', 'Invalid variable name'],
    ['angular', '_flag', '', null],
    ['json', 'with blanks inside', 'x', null],
    ['json', '', 'x', 'Invalid variable name'],
    ['json', 'a\nb', 'x', 'Invalid variable name'],
    ['yaml', 'spring.datasource.url', 'x', null],
    ['yaml', 'server.', 'x', 'Invalid variable name'],
    ['yaml', 'a..b', 'x', 'Invalid variable name'],
    ['yaml', 'spring.cloud.gateway.routes[1].uri', 'x', null],
    ['yaml', '[docker] server.port', 'x', null],
    ['yaml', '[document 2] a[0][1].b-c', 'x', null],
    ['yaml', 'routes[1]', 'x', 'Invalid variable name'],
    ['yaml', 'routes.[1].uri', 'x', 'Invalid variable name'],
    ['yaml', '[docker]server.port', 'x', 'Invalid variable name'],
    ['properties', 'app-name_1.x', 'x', null],
    ['properties', 'http://example.com/a', 'x', null],
    ['properties', 'seata.saga.resources[0]', 'x', null],
    ['properties', '', 'x', 'Invalid variable name'],
    ['properties', 'a\rb', 'x', 'Invalid variable name'],
    // The value is looked at before the key.
    ['dotenv', '', 'a\nb', 'Value cannot contain line breaks'],
    ['dotenv', 'K', 'a\u001Bb', 'Value cannot contain control characters'],
    ['dotenv', 'K', 'a\u2028', 'Value cannot contain control characters'],
    ['dotenv', 'K', 'tab\there', null],
    ['yaml', 'k', 'a\u001Bb', null],
    ['json', 'k', 'a\rb', 'Value cannot contain line breaks'],
  ];
  it.each(cases)('%s %j = %j gives %s', (format, key, value, error) => {
    expect(envVariableError(format, key, value)).toBe(error);
  });
});

describe('envKeyParts', () => {
  it.each([
    ['server.port', 'server.', 'port'],
    ['PORT', '', 'PORT'],
    ['spring.cloud.gateway.routes[1].uri', 'spring.cloud.gateway.', 'routes[1].uri'],
    ['[docker] server.port', '[docker] server.', 'port'],
    ['[prod.eu] port', '[prod.eu] ', 'port'],
    ['[document 2] routes[0].id', '[document 2] ', 'routes[0].id'],
  ])('%s', (key, head, tail) => {
    expect(envKeyParts(key)).toEqual([head, tail]);
  });
});

describe('mergeEnvFile', () => {
  const file = (path: string, value = 'a'): EnvFile => ({
    path,
    format: 'dotenv',
    label: path,
    variables: [{ key: 'K', value }],
  });

  it('replaces the file with the same path and keeps path order', () => {
    const files = [file('.env'), file('.env.local')];
    const merged = mergeEnvFile(files, file('.env.local', 'b'));
    expect(merged.map((f) => [f.path, f.variables[0].value])).toEqual([
      ['.env', 'a'],
      ['.env.local', 'b'],
    ]);
    expect(files[1].variables[0].value).toBe('a');
  });

  it('adds a new file in path order', () => {
    const merged = mergeEnvFile([file('.env'), file('src/main/resources/application.properties')], file('.env.test'));
    expect(merged.map((f) => f.path)).toEqual(['.env', '.env.test', 'src/main/resources/application.properties']);
  });
});

describe('envFileNames', () => {
  it('adds the path only where two files share a label', () => {
    const names = envFileNames([
      { path: 'src/main/resources/application.properties', label: 'Default' },
      { path: 'src/main/resources/application.yml', label: 'Default' },
      { path: 'src/main/resources/application-dev.yml', label: 'Dev' },
    ]);
    expect([...names.values()]).toEqual([
      'Default (src/main/resources/application.properties)',
      'Default (src/main/resources/application.yml)',
      'Dev',
    ]);
  });
});
