import { hasCustomStart, isStockCommand, projectKindIconWord, projectKindLabel } from './project-kinds';
import { project } from '../../testing/projects';

describe('isStockCommand', () => {
  it.each([
    ['Angular', 'npm start', true],
    ['Angular', '  npm start  ', true],
    ['Angular', 'npm run start', false],
    ['Flutter', 'flutter run', true],
    ['Rust', 'cargo run', true],
    ['Go', 'go run .', true],
    ['Node', 'npm run dev', true],
    ['Node', 'npm start', false],
    ['Unknown', '', true],
    ['Unknown', 'make', false],
    ['SpringBoot', './gradlew bootRun', true],
    ['SpringBoot', '../../gradlew bootRun', true],
    ['SpringBoot', 'mvn spring-boot:run', true],
    ['SpringBoot', 'mvn  bootRun', false],
    ['SpringBoot', 'gradlew bootRun', false],
    ['SpringBoot', '.././gradlew run', false],
    ['Java', './mvnw compile exec:java', true],
    ['Java', 'gradle run', true],
    ['Java', 'gradle test', false],
    ['Java', 'npm start', false],
  ])('%s: %j is stock: %s', (type, command, stock) => {
    expect(isStockCommand(type, command)).toBe(stock);
  });
});

describe('hasCustomStart', () => {
  it.each([
    ['stock command, no runners', {}, false],
    ['changed command', { default_command: 'npm run dev -- --host' }, true],
    ['one stock runner', { runners: [{ id: 'main', command: 'npm run dev', waitsFor: null }] }, false],
    [
      'two runners',
      {
        runners: [
          { id: 'a', command: 'npm run dev', waitsFor: null },
          { id: 'b', command: 'npm run worker', waitsFor: null },
        ],
      },
      true,
    ],
    ['a runner that waits', { runners: [{ id: 'a', command: 'npm run dev', waitsFor: 'x' }] }, true],
  ])('%s: %s', (_, fields, custom) => {
    expect(hasCustomStart(project({ id: 'p', ...fields }))).toBe(custom);
  });
});

describe('project kind tables', () => {
  it('labels and icon words', () => {
    expect(projectKindLabel('SpringBoot')).toBe('Spring Boot');
    expect(projectKindLabel('Unknown')).toBe('Other');
    expect(projectKindIconWord('Node')).toBe('nodejs-icon');
    expect(projectKindIconWord('Unknown')).toBeNull();
  });
});
