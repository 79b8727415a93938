import { project } from '../../testing/projects';
import { projectRunId } from './runner-rules';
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
  const run = projectRunId(web);
  it.each([
    [`${run}::b`, 'web · 2 npm run dev'],
    [run, 'web'],
    [`${run}::gone`, 'web'],
    [projectRunId(api), 'API'],
    ['stray', 'stray'],
  ])('%s reads %s', (id, label) => expect(sessionLabel([web, api], id)).toBe(label));
});
