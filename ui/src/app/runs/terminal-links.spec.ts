import { isOpenableLink, linksInLine } from './terminal-links';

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
});
