import { InjectionToken, Provider } from '@angular/core';
import {
  AppWindow, BadgeCheck, BookOpen, Box, Boxes, Braces, Briefcase, Cable, Check, ChevronDown, ChevronUp,
  CircleAlert, Cloud, Code, Copy, Cpu, Database, FileCode, FolderKanban, FolderPlus, GitBranch, GitBranchPlus,
  Globe, GripVertical, KeyRound, Layers, Moon, Package, Pencil, Play, Plus, RefreshCw, Rocket, Search, Server,
  Settings, Smartphone, Sparkles, Square, SquareTerminal, Sun, SwatchBook, Trash, Upload, Variable, Workflow, X,
  Zap,
} from 'lucide';

/** One icon as the lucide set describes it: SVG child elements with their attributes. */
export type IconNode = readonly (readonly [string, Record<string, string | number | undefined>])[];

/** The only icons the UI draws, by name. */
export const UI_ICONS: Readonly<Record<string, IconNode>> = {
  'app-window': AppWindow,
  'badge-check': BadgeCheck,
  'book-open': BookOpen,
  box: Box,
  boxes: Boxes,
  braces: Braces,
  briefcase: Briefcase,
  cable: Cable,
  check: Check,
  'chevron-down': ChevronDown,
  'chevron-up': ChevronUp,
  'circle-alert': CircleAlert,
  cloud: Cloud,
  code: Code,
  copy: Copy,
  cpu: Cpu,
  database: Database,
  'folder-kanban': FolderKanban,
  'file-code': FileCode,
  'folder-plus': FolderPlus,
  'git-branch': GitBranch,
  'git-branch-plus': GitBranchPlus,
  globe: Globe,
  'grip-vertical': GripVertical,
  'key-round': KeyRound,
  layers: Layers,
  moon: Moon,
  package: Package,
  pencil: Pencil,
  play: Play,
  plus: Plus,
  'refresh-cw': RefreshCw,
  rocket: Rocket,
  search: Search,
  server: Server,
  settings: Settings,
  smartphone: Smartphone,
  sparkles: Sparkles,
  square: Square,
  'square-terminal': SquareTerminal,
  sun: Sun,
  'swatch-book': SwatchBook,
  trash: Trash,
  'trash-2': Trash,
  upload: Upload,
  variable: Variable,
  workflow: Workflow,
  x: X,
  zap: Zap,
};

export const ICONS = new InjectionToken<Readonly<Record<string, IconNode>>>('ICONS');

export function provideIcons(): Provider {
  return { provide: ICONS, useValue: UI_ICONS };
}
