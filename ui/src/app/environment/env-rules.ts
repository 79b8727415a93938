// What the UI must know about environment files before the back end has seen
// them: which paths a project kind keeps them in, how a file is labelled, which
// files to suggest and which keys and values a format can hold.
import { ProjectType } from '../workspaces/workspace.model';

export type EnvFormat = 'dotenv' | 'json' | 'angular' | 'properties' | 'yaml';

export interface EnvVariable {
  key: string;
  value: string;
}

/** One environment file as the back end lists it. */
export interface EnvFile {
  path: string;
  format: EnvFormat;
  label: string;
  variables: EnvVariable[];
  /** Why the file's text could not be parsed; absent when it could. */
  error?: string;
}

/** A file the environment dialog offers to create. */
export interface EnvSlot {
  path: string;
  label: string;
  format: EnvFormat;
}

export type EnvStage = 'dev' | 'qa' | 'prod';

export const DOTENV_NAMES: readonly string[] = [
  '.env',
  '.env.local',
  '.env.development',
  '.env.production',
  '.env.staging',
  '.env.test',
];

const STAGE_WORDS: readonly [EnvStage, readonly string[]][] = [
  ['dev', ['dev', 'develop', 'development', 'desenvolvimento', 'desenv']],
  ['qa', ['qa', 'test', 'tests', 'teste', 'testes', 'quality', 'qualidade', 'homolog', 'homologacao', 'staging', 'stage']],
  ['prod', ['prod', 'production', 'producao']],
];

const STAGE_LABELS: Readonly<Record<EnvStage, string>> = { dev: 'Dev', qa: 'QA', prod: 'Production' };

const ANGULAR_PATH = /^src\/environments\/environment(?:\.[A-Za-z0-9_-]+)?\.ts$/;
const PROPERTIES_PATH = /^src\/main\/resources\/application(?:-[A-Za-z0-9_-]+)?\.properties$/;
const YAML_PATH = /^src\/main\/resources\/application(?:-[A-Za-z0-9_-]+)?\.ya?ml$/;

export function envFormatOf(type: ProjectType, path: string): EnvFormat | null {
  if (path.split('/').some((segment) => segment === '' || segment === '.' || segment === '..')) return null;
  if (type === 'Flutter' && path === 'env.json') return 'json';
  if (type === 'Angular' && ANGULAR_PATH.test(path)) return 'angular';
  if (type === 'SpringBoot' && PROPERTIES_PATH.test(path)) return 'properties';
  if (type === 'SpringBoot' && YAML_PATH.test(path)) return 'yaml';
  if (DOTENV_NAMES.includes(path)) return 'dotenv';
  return null;
}

export function normalizeEnvName(text: string): string {
  return text.normalize('NFD').replace(/\p{M}/gu, '').toLowerCase().trim();
}

export function envStageOf(part: string): EnvStage | null {
  const word = normalizeEnvName(part);
  return STAGE_WORDS.find(([, words]) => words.includes(word))?.[0] ?? null;
}

export function envStageLabel(stage: EnvStage): string {
  return STAGE_LABELS[stage];
}

function fileName(path: string): string {
  return path.slice(path.lastIndexOf('/') + 1);
}

/** A Spring file name less its first ending among .properties, .yaml, .yml. */
function springStem(name: string): string {
  const ending = ['.properties', '.yaml', '.yml'].find((end) => name.endsWith(end));
  return ending ? name.slice(0, -ending.length) : name;
}

export function envNamePart(path: string, format: EnvFormat): string | null {
  const name = fileName(path);
  switch (format) {
    case 'angular': {
      if (name === 'environment.ts') return 'production';
      if (!name.startsWith('environment.') || !name.endsWith('.ts')) return null;
      // "environment.ts" itself was handled above, so the two ends never overlap.
      const part = name.slice('environment.'.length, -'.ts'.length);
      return part === '' ? null : part;
    }
    case 'properties':
    case 'yaml': {
      const stem = springStem(name);
      if (!stem.startsWith('application-')) return null;
      const part = stem.slice('application-'.length);
      return part === '' ? null : part;
    }
    case 'dotenv': {
      if (!name.startsWith('.env.')) return null;
      const part = name.slice('.env.'.length);
      return part === '' ? null : part;
    }
    default:
      return null;
  }
}

export function envFileStage(path: string, format: EnvFormat): EnvStage | null {
  const part = envNamePart(path, format);
  return part === null ? null : envStageOf(part);
}

export function envFileLabel(path: string, format: EnvFormat): string {
  const name = fileName(path);
  if (format === 'json') return 'Dart define';
  if (format === 'angular') {
    if (name === 'environment.ts') return 'Production';
    const part = name.length > 15 ? name.slice(12, -3) : '';
    const stage = part === '' ? null : envStageOf(part);
    if (stage) return envStageLabel(stage);
    return part === '' ? name : part[0].toUpperCase() + part.slice(1);
  }
  if (format === 'properties' || format === 'yaml') {
    const stem = springStem(name);
    const part = stem.startsWith('application-') ? stem.slice('application-'.length) : '';
    if (part === '') return 'Default';
    const stage = envStageOf(part);
    return stage ? envStageLabel(stage) : part;
  }
  if (format === 'dotenv' && name.startsWith('.env.')) {
    const stage = envStageOf(name.slice('.env.'.length));
    if (stage) return envStageLabel(stage);
  }
  return name;
}

const SUGGESTED_PATHS: Readonly<Partial<Record<ProjectType, readonly string[]>>> = {
  Flutter: ['.env', 'env.json'],
  Angular: [
    'src/environments/environment.ts',
    'src/environments/environment.development.ts',
    'src/environments/environment.staging.ts',
  ],
  SpringBoot: ['src/main/resources/application.properties', '.env'],
};

export function envSuggestions(type: ProjectType): EnvSlot[] {
  return (SUGGESTED_PATHS[type] ?? ['.env']).map((path) => {
    // Every suggested path has a format for its kind.
    const format = envFormatOf(type, path) as EnvFormat;
    return { path, format, label: envFileLabel(path, format) };
  });
}

/** The suggestions still worth offering: no file at that path, none of that stage, not being created. */
export function missingEnvSlots(type: ProjectType, existing: readonly string[], creating: string | null): EnvSlot[] {
  const stages = new Set<EnvStage>();
  for (const path of existing) {
    const format = envFormatOf(type, path);
    const stage = format ? envFileStage(path, format) : null;
    if (stage) stages.add(stage);
  }
  return envSuggestions(type).filter((slot) => {
    if (existing.includes(slot.path) || slot.path === creating) return false;
    const stage = envFileStage(slot.path, slot.format);
    return stage === null || !stages.has(stage);
  });
}

export function envFormatNote(format: EnvFormat): string | null {
  if (format === 'angular') return 'Bundled into the client. Do not put secrets here.';
  if (format === 'json') return 'Passed with --dart-define-from-file.';
  return null;
}

export const LINE_BREAK_ERROR = 'Value cannot contain line breaks';
export const CONTROL_CHARACTER_ERROR = 'Value cannot contain control characters';
export const INVALID_NAME_ERROR = 'Invalid variable name';

const YAML_KEY = /^(?:\[[^[\]\n\r]+\] )?[A-Za-z_][A-Za-z0-9_-]*(?:(?:\[\d{1,8}\])*\.[A-Za-z0-9_-]+)*$/;

export function envVariableError(format: EnvFormat, key: string, value: string): string | null {
  if (/[\n\r]/.test(value)) return LINE_BREAK_ERROR;
  switch (format) {
    case 'dotenv':
      if (!/^[A-Za-z_][A-Za-z0-9_]*$/.test(key)) return INVALID_NAME_ERROR;
      // No reader of .env files takes an escape for these, and some split lines at them.
      return /[\x00-\x08\x0B-\x1F\x7F\u0085\u2028\u2029]/.test(value) ? CONTROL_CHARACTER_ERROR : null;
    case 'angular':
      return /^[A-Za-z_][A-Za-z0-9_]*$/.test(key) ? null : INVALID_NAME_ERROR;
    case 'yaml':
      // Rows of a profile's document carry its name ("[docker] server.port"),
      // list items their index ("routes[1].uri"), as the back end lists them.
      return YAML_KEY.test(key) ? null : INVALID_NAME_ERROR;
    default:
      // JSON and .properties files can hold any key, written with their escapes.
      return key !== '' && !/[\n\r]/.test(key) ? null : INVALID_NAME_ERROR;
  }
}

/**
 * A key cut in two for a narrow cell: the tail, which tells rows apart, is its
 * last name, or everything from its first list item ("routes[1].uri"); the
 * head, which gives way first, is the rest, a document's name included.
 */
export function envKeyParts(key: string): [string, string] {
  const path = key.startsWith('[') && key.includes('] ') ? key.indexOf('] ') + 2 : 0;
  const item = key.indexOf('[', path);
  const cut = key.lastIndexOf('.', item >= 0 ? item : key.length) + 1;
  const at = Math.max(cut, path);
  return [key.slice(0, at), key.slice(at)];
}

/** The list with the returned file in place of its old entry (or added), sorted by path. */
export function mergeEnvFile(files: readonly EnvFile[], file: EnvFile): EnvFile[] {
  const merged = files.some((f) => f.path === file.path)
    ? files.map((f) => (f.path === file.path ? file : f))
    : [...files, file];
  return merged.sort((a, b) => a.path.localeCompare(b.path));
}

/**
 * How the dialog names each file to assistive technology: its label, or, when
 * another file shown carries the same label (a properties and a YAML file are
 * both "Default"), the label followed by the path in parentheses.
 */
export function envFileNames(files: readonly { path: string; label: string }[]): Map<string, string> {
  const counts = new Map<string, number>();
  for (const file of files) counts.set(file.label, (counts.get(file.label) ?? 0) + 1);
  return new Map(files.map((file) => [file.path, counts.get(file.label)! > 1 ? `${file.label} (${file.path})` : file.label]));
}
