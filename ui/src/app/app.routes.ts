import { Routes } from '@angular/router';

export const routes: Routes = [
  { path: '', pathMatch: 'full', redirectTo: 'dashboard' },
  { path: 'dashboard', loadComponent: () => import('./shell/shell.component').then((m) => m.ShellComponent) },
  // Any other address shows the dashboard too.
  { path: '**', redirectTo: 'dashboard' },
];
