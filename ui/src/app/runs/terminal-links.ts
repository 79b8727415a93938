// Web addresses in a terminal line, and how a terminal opens them.

export interface LineLink {
  text: string;
  /** First column of the link, counted from 1. */
  start: number;
  /** Column after the link's last character. */
  end: number;
}

const LINK = /https?:\/\/[^\s<>"']+|(?:localhost|127\.0\.0\.1):\d{2,5}(?:\/[^\s<>"']*)?/g;
const TRAILING = /[.,;:)]+$/;

/** Links of a text, by character: `start` and `end` count UTF-16 units from 1. */
export function linksInLine(line: string): LineLink[] {
  const links: LineLink[] = [];
  for (const match of line.matchAll(LINK)) {
    const kept = match[0].replace(TRAILING, '');
    if (kept === '') continue;
    const start = (match.index ?? 0) + 1;
    links.push({ text: kept.startsWith('http') ? kept : `http://${kept}`, start, end: start + kept.length });
  }
  return links;
}

/** One cell of a terminal row: its characters and its width (2 for a wide character, 0 for the cell it covers). */
export interface Cell {
  chars: string;
  width: number;
}

/** A cell position as the terminal counts it: column and row from 1. */
export interface CellPoint {
  x: number;
  y: number;
}

export interface CellLink {
  text: string;
  start: CellPoint;
  /** The link's last cell (the terminal's link ranges include their end). */
  end: CellPoint;
}

/**
 * The links of one logical line that may wrap over several rows, measured in
 * cells: a wide character takes two, and a link wrapped at the row's end goes
 * on in the next row. `firstRow` is the row number of `rows[0]`.
 */
export function linksInCells(rows: readonly (readonly Cell[])[], firstRow: number): CellLink[] {
  let text = '';
  // For each UTF-16 unit of the text: the first and the last cell of its character.
  const first: CellPoint[] = [];
  const last: CellPoint[] = [];
  rows.forEach((cells, r) => {
    cells.forEach((cell, x) => {
      if (cell.width === 0) return;
      const chars = cell.chars === '' ? ' ' : cell.chars;
      const from = { x: x + 1, y: firstRow + r };
      const to = { x: x + Math.max(cell.width, 1), y: firstRow + r };
      for (let i = 0; i < chars.length; i++) {
        first.push(from);
        last.push(to);
      }
      text += chars;
    });
  });
  return linksInLine(text).map((link) => ({
    text: link.text,
    start: first[link.start - 1],
    end: last[link.end - 2],
  }));
}

/** Only web addresses open, and only in the system's browser. */
export function isOpenableLink(url: string): boolean {
  return /^https?:\/\//i.test(url);
}
