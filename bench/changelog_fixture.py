#!/usr/bin/python3
"""A changelog in the style of a long-lived project's History.md, of a given
size: one heading per release (newest first), a dated line, sections of bullet
lists nested two deep, inline code, links to issues, pull requests and
people, the odd code block, table and reference link. Always the same text for
the same size.

    bench/changelog_fixture.py BYTES > History.md
"""
import random
import sys

VERBS = ["Fix", "Add", "Remove", "Deprecate", "Improve", "Support", "Handle", "Avoid", "Restore", "Use"]
THINGS = ["router", "body parser", "`res.redirect()`", "`req.query` getter", "cookie signing", "ETag generation",
          "`app.param()` callbacks", "trailing slash matching", "the `Vary` header", "`res.sendFile()` streams",
          "error handler", "template cache", "`Content-Type` sniffing", "query string parser", "range requests",
          "`X-Forwarded-For` handling", "JSONP callbacks", "static file server", "`res.cookie()` options",
          "mount path of sub-apps", "view lookup", "`strict routing` option", "HEAD requests", "keep-alive sockets"]
TAILS = ["when the path holds an encoded slash", "for empty bodies", "on Node.js 18", "with a `null` prototype",
         "in sub-applications", "when `maxAge` is a string", "under heavy load", "for `Uint8Array` bodies",
         "without a `Host` header", "for UTF-8 file names", "after a thrown error", "in strict mode",
         "when the stream closes early", "with multiple `Set-Cookie` headers"]
PACKAGES = ["accepts", "body-parser", "content-disposition", "cookie", "debug", "depd", "encodeurl", "etag",
            "finalhandler", "fresh", "http-errors", "mime-types", "on-finished", "path-to-regexp", "qs",
            "range-parser", "send", "serve-static", "type-is", "vary"]
PEOPLE = ["dougwilson", "wesleytodd", "blakeembrey", "ctcpip", "UlisesGascon", "jonchurch", "crandmck", "sheplu"]
SECTIONS = ["Breaking changes", "Features", "Bug fixes", "Performance", "Documentation", "Dependencies"]


def version_heading(rng, history, major, minor, patch, year, month, day):
    date = "%d-%02d-%02d" % (year, month, day)
    name = "%d.%d.%d" % (major, minor, patch)
    if history:
        title = "%s / %s" % (name, date)
        return "%s\n%s\n" % (title, "=" * len(title))
    return "## [%s](https://github.com/example/web-kit/compare/v%d.%d.%d...v%s) - %s\n" % (
        name, major, minor, max(patch - 1, 0), name, date)


def entry(rng):
    text = "%s %s %s" % (rng.choice(VERBS), rng.choice(THINGS), rng.choice(TAILS))
    roll = rng.random()
    if roll < 0.3:
        n = rng.randint(100, 6200)
        text += " ([#%d](https://github.com/example/web-kit/pull/%d))" % (n, n)
    elif roll < 0.45:
        person = rng.choice(PEOPLE)
        text += " by [@%s](https://github.com/%s)" % (person, person)
    elif roll < 0.55:
        text += " (see https://github.com/example/web-kit/issues/%d)" % rng.randint(100, 6200)
    elif roll < 0.6:
        text += ", thanks **%s**" % rng.choice(PEOPLE)
    return text


def dependency(rng):
    package = rng.choice(PACKAGES)
    lines = ["  * deps: %s@%d.%d.%d" % (package, rng.randint(0, 4), rng.randint(0, 20), rng.randint(0, 12))]
    for _ in range(rng.randint(0, 3)):
        lines.append("    - %s" % entry(rng))
    return lines


def release(rng, history, major, minor, patch, year, month, day):
    """One release: in the old History.md style (a setext heading, one flat list of entries and dependency
    bumps) or in the newer style (a linked heading and a list per section)."""
    out = [version_heading(rng, history, major, minor, patch, year, month, day)]
    if history:
        items = []
        for _ in range(rng.randint(3, 12)):
            items += dependency(rng) if rng.random() < 0.35 else ["  * " + entry(rng)]
        out.append("\n".join(items) + "\n")
    else:
        for section in rng.sample(SECTIONS, rng.randint(1, 4)):
            out.append("### %s\n" % section)
            out.append("\n".join("- " + entry(rng) for _ in range(rng.randint(2, 8))) + "\n")
    roll = rng.random()
    if roll < 0.06:
        out.append("Upgrade note: routes now need an explicit wildcard:\n\n```js\n"
                   "app.get('/files/*path', (req, res) => {\n  res.sendFile(req.params.path.join('/'))\n})\n```\n")
    elif roll < 0.1:
        out.append("| Option | Old default | New default |\n|---|---|---|\n"
                   "| `etag` | `weak` | `strong` |\n| `query parser` | `extended` | `simple` |\n")
    elif roll < 0.14:
        out.append("> **Note**\n> This release drops support for Node.js %d. See the [migration guide][guide].\n"
                   % rng.randint(10, 16))
    return "\n".join(out)


def changelog(size):
    rng = random.Random(size)
    parts = ["# History\n\nAll notable changes of this project. The [migration guide][guide] lists the breaking "
             "ones.\n\n[guide]: https://example.com/web-kit/migrating\n"]
    total = len(parts[0])
    # Releases from the newest down; the numbers only have to look plausible.
    major, minor, patch, year, month = 9, 40, 9, 2025, 12
    body = []
    while total < size:
        # The newest quarter of the file is in the newer style, as when a project changed its habits.
        text = release(rng, total > size // 4, major, minor, patch, year, month, rng.randint(1, 28))
        body.append(text)
        total += len(text.encode()) + 1
        patch -= 1
        if patch < 0:
            minor, patch = minor - 1, rng.randint(0, 12)
            if minor < 0:
                major, minor = max(major - 1, 0), rng.randint(5, 20)
        month -= 1
        if month == 0:
            year, month = year - 1, 12
    text = "\n".join(parts + body)
    # Ends with a whole line, just under the size.
    encoded = text.encode()[:size]
    return encoded[:encoded.rfind(b"\n") + 1].decode()


if __name__ == "__main__":
    sys.stdout.write(changelog(int(sys.argv[1])))
