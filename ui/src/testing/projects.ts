import { Project } from '../app/workspaces/workspace.model';

/** A project record as the back end sends it, with the fields a test cares about. */
export function project(fields: Partial<Project> & { id: string }): Project {
  return {
    name: fields.id,
    path: `/w/${fields.id}`,
    project_type: 'Node',
    default_command: 'npm run dev',
    git_branch: 'main',
    status: 'Stopped',
    docs: {
      readme: false,
      changelog: false,
      storybook: false,
      storybook_command: null,
      storybook_port: null,
      openapi_file: null,
      swagger_path: null,
      api_port: null,
    },
    git: { dirty: false, ahead: 0, behind: 0 },
    ...fields,
  };
}
