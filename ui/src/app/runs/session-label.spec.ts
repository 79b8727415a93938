import { project } from '../../testing/projects';
import { sessionLabel } from './session-label';

describe('sessionLabel', () => {
  const web = project({
    id: 'web',
    runners: [
      { id: 'a', command: 'npm run api', waitsFor: null },
      { id: 'b', command: '  npm   run dev -- --open', waitsFor: null },
    ],
  });
  const api = project({ id: 'api', name: 'API' });
  it.each([
    ['web::b', 'web · 2 npm run dev'],
    ['web', 'web'],
    ['web::gone', 'web'],
    ['api', 'API'],
    ['stray', 'stray'],
  ])('%s reads %s', (id, label) => expect(sessionLabel([web, api], id)).toBe(label));
});
