import { Project, ProjectType } from './workspace.model';

const LABELS: Record<ProjectType, string> = {
  Angular: 'Angular',
  Flutter: 'Flutter',
  SpringBoot: 'Spring Boot',
  Java: 'Java',
  Rust: 'Rust',
  Go: 'Go',
  Node: 'Node',
  Unknown: 'Other',
};

const ICON_WORDS: Partial<Record<ProjectType, string>> = {
  Angular: 'angular-icon',
  Flutter: 'flutter',
  SpringBoot: 'spring-icon',
  Java: 'java',
  Rust: 'rust',
  Go: 'go',
  Node: 'nodejs-icon',
};

const STOCK_COMMANDS: Partial<Record<ProjectType, string>> = {
  Angular: 'npm start',
  Flutter: 'flutter run',
  Rust: 'cargo run',
  Go: 'go run .',
  Node: 'npm run dev',
  Unknown: '',
};

const JVM_STOCK = /^(?:gradle|mvn|(?:\.\/|(?:\.\.\/)+)(?:gradlew|mvnw)) (?:bootRun|run|spring-boot:run|compile exec:java)$/;

export function projectKindLabel(type: string): string {
  return LABELS[type as ProjectType] ?? LABELS.Unknown;
}

/** The Devicons class word of a kind, or null for a kind without a glyph. */
export function projectKindIconWord(type: string): string | null {
  return ICON_WORDS[type as ProjectType] ?? null;
}

/** Whether the command is the one project detection writes for this kind. */
export function isStockCommand(type: string, command: string): boolean {
  const trimmed = command.trim();
  if (type === 'SpringBoot' || type === 'Java') return JVM_STOCK.test(trimmed);
  const stock = STOCK_COMMANDS[type as ProjectType];
  return stock !== undefined && trimmed === stock;
}

/** Whether the user changed how the project starts. */
export function hasCustomStart(project: Project): boolean {
  const runners = project.runners ?? [];
  return (
    runners.length > 1 ||
    runners.some((runner) => !!runner.waitsFor) ||
    !isStockCommand(project.project_type, project.default_command ?? '')
  );
}
