import { Cell, isOpenableLink, linksInCells, linksInLine } from './terminal-links';

describe('terminal links', () => {
  it.each<[string, { text: string; start: number; end: number }[]]>([
    ['  ➜  Local:   http://localhost:4200/', [{ text: 'http://localhost:4200/', start: 15, end: 37 }]],
    ['open localhost:4200/ now', [{ text: 'http://localhost:4200/', start: 6, end: 21 }]],
    ['see (https://example.org/a).', [{ text: 'https://example.org/a', start: 6, end: 27 }]],
    ['at 127.0.0.1:8080, ok', [{ text: 'http://127.0.0.1:8080', start: 4, end: 18 }]],
    ['localhost:5 only', []],
    ['localhost:123456', [{ text: 'http://localhost:12345', start: 1, end: 16 }]],
    ['HTTP://LOUD.example', []],
    ['two http://a.b and http://c.d;', [{ text: 'http://a.b', start: 5, end: 15 }, { text: 'http://c.d', start: 20, end: 30 }]],
  ])('%j', (line, links) => expect(linksInLine(line)).toEqual(links));

  it.each([
    ['https://x.org', true],
    ['HTTP://x.org', true],
    ['file:///etc/passwd', false],
    ['javascript:alert(1)', false],
  ])('%s opens: %s', (url, opens) => expect(isOpenableLink(url)).toBe(opens));

  /** Cells of a row as a terminal holds them: a wide character, then the cell it covers. */
  const cells = (text: string, cols: number): Cell[] => {
    const row: Cell[] = [];
    for (const char of text) {
      const wide = /[\u1100-\u115f\u2e80-\ua4cf\uac00-\ud7a3\uf900-\ufaff\uff00-\uff60]|\p{Extended_Pictographic}/u.test(char);
      row.push({ chars: char, width: wide ? 2 : 1 });
      if (wide) row.push({ chars: '', width: 0 });
    }
    while (row.length < cols) row.push({ chars: '', width: 1 });
    return row;
  };

  it.each<[string, string[], { text: string; start: [number, number]; end: [number, number] }[]]>([
    ['plain text', ['go http://a.b now'], [{ text: 'http://a.b', start: [4, 1], end: [13, 1] }]],
    ['after wide characters', ['日本 http://a.b'], [{ text: 'http://a.b', start: [6, 1], end: [15, 1] }]],
    ['after an emoji of two code units', ['🚀 localhost:4200'], [{ text: 'http://localhost:4200', start: [4, 1], end: [17, 1] }]],
    ['wrapped over two rows', ['see https://', 'example.org/x y'], [{ text: 'https://example.org/x', start: [5, 1], end: [13, 2] }]],
  ])('%s are measured in cells', (_name, rows, links) => {
    const found = linksInCells(rows.map((row, i) => cells(row, i < rows.length - 1 ? row.length : 20)), 1);
    expect(found.map((l) => ({ text: l.text, start: [l.start.x, l.start.y], end: [l.end.x, l.end.y] }))).toEqual(links);
  });
});
