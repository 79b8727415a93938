import type { ITheme } from '@xterm/xterm';
import { Theme } from '../core/settings/theme.service';

const DARK: ITheme = {
  background: '#2d2a2e',
  foreground: '#fcfcfa',
  cursor: '#ffd866',
  selectionBackground: '#5b595c',
  black: '#2d2a2e',
  red: '#ff6188',
  green: '#a9dc76',
  yellow: '#ffd866',
  blue: '#78dce8',
  magenta: '#ab9df2',
  cyan: '#78dce8',
  white: '#fcfcfa',
  brightBlack: '#727072',
  brightRed: '#ff6188',
  brightGreen: '#a9dc76',
  brightYellow: '#ffd866',
  brightBlue: '#fc9867',
  brightMagenta: '#ab9df2',
  brightCyan: '#78dce8',
  brightWhite: '#fcfcfa',
};

const LIGHT: ITheme = {
  background: '#faf4f2',
  foreground: '#29242a',
  cursor: '#cc7a0a',
  selectionBackground: '#e6dfdc',
  black: '#706b6e',
  red: '#e14775',
  green: '#269d69',
  yellow: '#cc7a0a',
  blue: '#1c8ca8',
  magenta: '#7058be',
  cyan: '#1c8ca8',
  white: '#29242a',
  brightBlack: '#a59fa0',
  brightRed: '#e14775',
  brightGreen: '#269d69',
  brightYellow: '#cc7a0a',
  brightBlue: '#e16032',
  brightMagenta: '#7058be',
  brightCyan: '#1c8ca8',
  brightWhite: '#29242a',
};

export function terminalTheme(theme: Theme): ITheme {
  return theme === 'light' ? LIGHT : DARK;
}
