#!/usr/bin/python3
"""Markdown documents with one huge block, or very many small ones, each just
under a given size and ending in a known text:

- table: a table of short rows (4,000 rows at 370 KB);
- quotes: quotes nested inside each other (50,000 deep at 50 KB);
- lists: lists nested inside each other (50,000 deep at 100 KB);
- emphasis: emphasis nested inside itself (66,000 deep at 400 KB);
- paragraph: one paragraph of words, inline code, emphasis and links;
- code: one fenced code block;
- line: one fenced code block that is one long line (minified JSON);
- rules: thematic breaks one after another (100,000 at 400 KB);
- fences: small fenced code blocks one after another (40,000 at 400 KB).

    bench/markdown_fixtures.py KIND BYTES > README.md

END is the text each document ends with.
"""
import random
import sys

END = "the end of the document"
WORDS = ["router", "parser", "cookie", "header", "stream", "cache", "socket", "handler", "option", "request"]


def table(size):
    rng = random.Random(size)
    out = ["| Name | Version | Licence | Size | Notes |\n|---|---|---|---:|---|\n"]
    total, n = len(out[0]), 0
    while True:
        row = "| `pkg-%d` | %d.%d.%d | MIT | %d kB | the %s %s, see [docs](https://example.com/%d) |\n" % (
            n, rng.randint(0, 9), rng.randint(0, 30), rng.randint(0, 20), rng.randint(1, 999),
            rng.choice(WORDS), rng.choice(WORDS), n)
        if total + len(row) + 40 > size:
            break
        out.append(row)
        total += len(row)
        n += 1
    out.append("| end | 0 | - | 0 kB | %s |\n" % END)
    return "".join(out)


def quotes(size):
    tail = " " + END + "\n"
    return ">" * (size - len(tail)) + tail


def lists(size):
    tail = END + "\n"
    return "- " * ((size - len(tail)) // 2) + tail


def emphasis(size):
    depth = (size - len(END) - 3) // 6
    return "*a " * depth + "b" + " a*" * depth + " " + END + "\n"


def filled(size, piece):
    """Pieces piece(0), piece(1), ... until the text is near `size`."""
    out, total, n = [], 0, 0
    while total < size - 200:
        text = piece(n)
        out.append(text)
        total += len(text)
        n += 1
    return out


def paragraph(size):
    rng = random.Random(size)

    def piece(_):
        roll = rng.random()
        word = rng.choice(WORDS)
        if roll < 0.1:
            return "`%s()` " % word
        if roll < 0.2:
            return "*%s* " % word
        if roll < 0.25:
            return "[%s](https://example.com/%s) " % (word, word)
        return word + " "

    return "".join(filled(size, piece)) + END + "\n"


def code(size):
    rng = random.Random(size)
    lines = filled(size - 6, lambda n: "const %s%d = require('%s') // %s\n" % (
        rng.choice(WORDS), n, rng.choice(WORDS), rng.choice(WORDS)))
    return "```js\n" + "".join(lines) + "// " + END + "\n```\n"


def line(size):
    items = filled(size - 9, lambda n: '{"name":"pkg-%d","version":"1.%d.0"},' % (n, n % 30))
    return "```json\n[" + "".join(items) + '{}]\n// ' + END + "\n```\n"


def rules(size):
    return "***\n" * ((size - 100) // 4) + END + "\n"


def fences(size):
    return "```\na\n```\n" * ((size - 100) // 10) + END + "\n"


KINDS = {"table": table, "quotes": quotes, "lists": lists, "emphasis": emphasis, "paragraph": paragraph, "code": code,
         "line": line, "rules": rules, "fences": fences}

if __name__ == "__main__":
    sys.stdout.write(KINDS[sys.argv[1]](int(sys.argv[2])))
