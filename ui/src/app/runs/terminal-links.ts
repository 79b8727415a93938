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

/** Only web addresses open, and only in the system's browser. */
export function isOpenableLink(url: string): boolean {
  return /^https?:\/\//i.test(url);
}
