import { chooseLocalPort, rewritePort } from './preview-ports';

describe('preview port choice', () => {
  it.each<[number, number[], number]>([
    [4200, [], 4200],
    [4200, [4200, 4201], 4202],
    [3000, Array.from({ length: 40 }, (_, k) => 3000 + k), 3040],
    [65530, [65530, 65531, 65532, 65533, 65534, 65535], 65535],
  ])('from %i with %j held gives %i', (preferred, held, port) =>
    expect(chooseLocalPort(preferred, new Set(held))).toBe(port),
  );

  it.each<[string, string, string]>([
    ['ng serve --port 4200', 'Angular', 'ng serve --port 4201'],
    ['vite -p=4200 --port=4200', 'Node', 'vite -p=4201 --port=4201'],
    ['PORT=4200 npm start', 'Node', 'PORT=4201 npm start'],
    ['java -jar app.jar --server.port=4200', 'Java', 'java -jar app.jar --server.port=4201'],
    ['npm start', 'Angular', 'npm start -- --port 4201'],
    ['ng serve', 'Angular', 'ng serve --port 4201'],
    ['./mvnw spring-boot:run', 'SpringBoot', './mvnw spring-boot:run -Dspring-boot.run.arguments=--server.port=4201'],
    ['./gradlew bootRun', 'SpringBoot', './gradlew bootRun --args=--server.port=4201'],
    ['flutter run', 'Flutter', 'flutter run --web-port 4201'],
    ['npm run dev', 'Node', 'PORT=4201 npm run dev'],
  ])('%s (%s) becomes %s', (command, kind, result) =>
    expect(rewritePort(command, 4201, kind as never)).toBe(result),
  );
});
