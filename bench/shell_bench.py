#!/usr/bin/python3
"""Figures for the desktop shell, printed, not asserted. Each figure is given
against a peer measured in the same run, with the number of runs and the
spread (min-max), so the ratios hold on a busy machine too; the machine's load
average is printed first.

- start-up: exec to the page's first paint, the app against a bare WebKitGTK
  window serving the same embedded files (goal: at most 1.2 times);
- dashboard: the real window with a store of 50 workspaces of 40 projects
  against the same window with a store of one workspace of one project, from
  page start until the project table is shown (goal: at most 1.2 times, and
  600 ms on a quiet machine), and until the active workspace's rows show the
  git state just read from their repositories (goal: at most 2 times);
- idle: CPU of the app's processes with the filter field focused (a blinking
  caret), 50 x 40 store against the 1 x 1 store (goal: at most 5 % of a core);
- terminal: a `yes`-like flood through a terminal session into the page's
  terminal, against a bare page in the same web view that writes the same
  bytes straight into the terminal emulator (goal: at least 0.8 times, frame
  gaps no longer than the bare page's);
- docs: a generated changelog in the style of a long History.md, of 127 KB and
  of 400 KB (the most that is read), and READMEs that are one huge block (a
  table, nested quotes, nested lists, a paragraph, a code block, a code block
  of one line) or very many small ones (rules, code blocks;
  bench/markdown_fixtures.py), opened from the table, until each is shown in
  the panel and painted, against the same markup put straight into the page
  (goals: 1 s and 2.5 s after the click for the changelogs, no frame gap over
  0.5 s for any); and the 127 KB changelog as the first document of a fresh
  window, opened once the window has drawn its start-up frames (no frame gap
  over 0.5 s; the start-up's own gap is printed apart);
- docs-slow (also run by BENCH_ONLY=docs): Markdown that the library takes
  many seconds to format (400 KB of `![[]()`, a run of `www.a_`, a table row
  of 100,000 cells) opened from the table until the panel shows it as plain
  text and paints, with the longest frame gap (goal: 2 s of CPU for the
  render, so about 2.5 s on a quiet machine); a 30-byte README opened while
  such a render runs, against the same README opened alone (goal: about the
  same); and the three renders asked for at once through the bridge against
  one alone (goal: side by side, so about the same);
- bridge round trip: awaited one by one from the page, for system_info and for
  a name that no command has (the bridge alone).

Run under a display, e.g.: xvfb-run -a -s "-screen 0 1920x1080x24" bench/shell_bench.py BUILD_DIR
BENCH_RUNS sets the runs per figure (default 5), BENCH_ONLY one part
(startup, dashboard, idle, terminal, docs, docs-slow, bridge), BENCH_TERMINAL_MB
the flood size.
"""
import json
import os
import re
import shutil
import socket
import statistics
import subprocess
import sys
import tempfile
import time

from selenium import webdriver
from selenium.webdriver.common.options import ArgOptions

BUILD = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build/release")
APP = os.path.join(BUILD, "quelto")
PROBE = os.path.join(BUILD, "bench", "quelto_bench_first_paint_probe")
BARE = os.path.join(BUILD, "bench", "quelto_bench_bare_window")
RUNS = int(os.environ.get("BENCH_RUNS", "5"))
PAGE_BACKGROUND = "221f22"


UI = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "ui")


def spread(values, unit="ms", digits=0):
    """median (min-max, n runs)"""
    f = "%." + str(digits) + "f"
    return (f + " %s (min " + f + ", max " + f + ", %d runs)") % (
        statistics.median(values), unit, min(values), max(values), len(values))


def ratio(a, b):
    return statistics.median(a) / statistics.median(b)


def first_paint(title, program):
    out = subprocess.run([PROBE, title, PAGE_BACKGROUND, program], capture_output=True, text=True)
    return float(out.stdout) if out.returncode == 0 else None


def startup():
    app, bare = [], []
    first_paint("Quelto", APP)  # warm the caches both share
    for _ in range(RUNS):
        app.append(first_paint("Quelto", APP))
        bare.append(first_paint("Bare", BARE))
    app = [x for x in app if x is not None]
    bare = [x for x in bare if x is not None]
    if not app or not bare:
        print("start-up: no first paint seen")
        return
    print("start-up to first paint: app %s; bare window %s; ratio %.2f (goal <= 1.2)"
          % (spread(app), spread(bare), ratio(app, bare)))


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class App:
    """The real window under WebKitWebDriver, with a HOME of its own."""

    def __init__(self, store=None, page_load="normal"):
        self.home = tempfile.mkdtemp()
        env = dict(os.environ, HOME=self.home, TMPDIR=self.home, XDG_DATA_HOME=self.home,
                   XDG_CACHE_HOME=self.home)
        if store is not None:
            os.makedirs(os.path.join(self.home, "com.quelto.app"))
            with open(os.path.join(self.home, "com.quelto.app", "workspaces.bin"), "w") as f:
                json.dump({"workspaces_list": store(self.home)}, f)
        port = free_port()
        self.driver_process = subprocess.Popen(["WebKitWebDriver", "--port=%d" % port], env=env,
                                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        for _ in range(200):
            with socket.socket() as s:
                if s.connect_ex(("127.0.0.1", port)) == 0:
                    break
            time.sleep(0.05)
        options = ArgOptions()
        options.set_capability("webkitgtk:browserOptions", {"binary": APP, "args": ["--automation"]})
        options.set_capability("pageLoadStrategy", page_load)
        self.driver = webdriver.Remote(command_executor="http://127.0.0.1:%d" % port, options=options)
        self.driver.set_script_timeout(600)
        self.wait_for("return typeof window.__QUELTO__ === 'object'")

    def wait_for(self, script, timeout=30, *args):
        deadline = time.time() + timeout
        while time.time() < deadline:
            try:
                value = self.driver.execute_script(script, *args)
                if value:
                    return value
            except Exception:
                pass
            time.sleep(0.005)
        raise RuntimeError("timed out: " + script)

    def processes(self):
        """The app's process and everything it started (web and network processes)."""
        children = {}
        for pid in filter(str.isdigit, os.listdir("/proc")):
            try:
                with open("/proc/%s/stat" % pid) as f:
                    children.setdefault(f.read().rsplit(")", 1)[1].split()[1], []).append(pid)
            except OSError:
                pass
        found, todo = [], [str(self.driver_process.pid)]
        while todo:
            pid = todo.pop()
            found.append(pid)
            todo += children.get(pid, [])
        return found[1:]

    def cpu_percent(self, seconds):
        def ticks(pid):
            with open("/proc/%s/stat" % pid) as f:
                fields = f.read().rsplit(")", 1)[1].split()
            return int(fields[11]) + int(fields[12])
        before = {}
        for pid in self.processes():
            try:
                before[pid] = ticks(pid)
            except OSError:
                pass
        start = time.time()
        time.sleep(seconds)
        elapsed = time.time() - start
        used = 0
        for pid, t in before.items():
            try:
                used += ticks(pid) - t
            except OSError:
                pass
        return used / os.sysconf("SC_CLK_TCK") / elapsed * 100

    def web_process_rss_mb(self):
        total = 0
        for pid in self.processes():
            try:
                with open("/proc/%s/comm" % pid) as f:
                    if f.read().strip() != "WebKitWebProces":
                        continue
                with open("/proc/%s/status" % pid) as f:
                    total += sum(int(line.split()[1]) for line in f if line.startswith("VmRSS:"))
            except OSError:
                pass
        return total / 1024

    def quit(self):
        try:
            self.driver.quit()
        finally:
            self.driver_process.terminate()
            self.driver_process.wait()
            shutil.rmtree(self.home, ignore_errors=True)


def project_record(pid, path, kind="Node", branch="stale"):
    return {"id": pid, "name": pid, "path": path, "project_type": kind, "default_command": "npm run dev",
            "git_branch": branch, "status": "Stopped",
            "docs": {"readme": False, "changelog": False, "storybook": False, "storybook_command": None,
                     "storybook_port": None, "openapi_file": None, "swagger_path": None, "api_port": None},
            "git": {"dirty": False, "ahead": 0, "behind": 0}}


def workspace_record(w, root, projects):
    return {"id": "00000000-0000-4000-8000-%012d" % w, "name": "Workspace %d" % (w + 1), "rootPath": root,
            "projects": projects, "createdAt": "2025-01-01T00:00:00.000Z", "icon": {"kind": "lucide", "name": "box"}}


def git_store(workspaces, projects):
    """A store whose projects are real repositories on branch main with a change, stored as clean on "stale"."""
    kinds = ["Angular", "Node", "Rust", "Go", "Flutter", "SpringBoot", "Java"]

    def make(home):
        folders = []
        for p in range(projects):
            folder = os.path.join(home, "repos", "project-%d" % p)
            os.makedirs(folder)
            git = ["git", "-C", folder, "-c", "user.name=b", "-c", "user.email=b@localhost"]
            subprocess.run(git[:3] + ["init", "-q", "-b", "main"], check=True)
            subprocess.run(git + ["commit", "-q", "--allow-empty", "-m", "start"], check=True)
            with open(os.path.join(folder, "changed.txt"), "w") as f:
                f.write("x")
            folders.append(folder)
        return [workspace_record(w, os.path.join(home, "repos"),
                                 [project_record("project-%d" % p, folders[p], kinds[p % len(kinds)])
                                  for p in range(projects)])
                for w in range(workspaces)]
    return make


# Installed on the fresh page as early as the driver can reach it: marks when
# the project table is in the document and painted, and when every row of the
# active workspace shows a branch read from its repository.
DASHBOARD_MARKS = """
var done = arguments[arguments.length - 1], rows = arguments[0];
var late = document.querySelectorAll('.project-table tbody tr').length >= rows, marks = {late: late};
function check() {
  var shown = document.querySelectorAll('.project-table tbody tr');
  if (!('table' in marks) && shown.length >= rows) {
    marks.table = -1;
    requestAnimationFrame(function () { setTimeout(function () { marks.table = performance.now(); finish(); }); });
  }
  if (!('git' in marks) && shown.length >= rows) {
    var branches = document.querySelectorAll('.project-table tbody .project-branch');
    var fresh = 0;
    for (var i = 0; i < branches.length; i++) if (/\\bmain\\b/.test(branches[i].textContent)) fresh++;
    if (fresh >= rows) {
      marks.git = -1;
      requestAnimationFrame(function () { setTimeout(function () { marks.git = performance.now(); finish(); }); });
    }
  }
}
function finish() { if (marks.table > 0 && marks.git > 0) { observer.disconnect(); done(marks); } }
var observer = new MutationObserver(check);
observer.observe(document, {childList: true, subtree: true, characterData: true});
check();
"""


def dashboard_load(app, rows):
    """Loads the page anew and answers its marks, in ms after page start."""
    before = app.driver.execute_script("return performance.timeOrigin")
    # /index.html: a path without extension may not load again.
    app.driver.get("quelto://localhost/index.html")
    app.wait_for("return performance.timeOrigin !== arguments[0] && document.documentElement !== null", 30, before)
    return app.driver.execute_async_script(DASHBOARD_MARKS, rows)


def dashboard():
    small = App(git_store(1, 1), page_load="none")
    large = App(git_store(int(os.environ.get("BENCH_WORKSPACES", "50")), 40), page_load="none")
    try:
        marks = {"small": [], "large": []}
        for run in range(RUNS + 1):
            for name, app, rows in (("small", small, 1), ("large", large, 40)):
                m = dashboard_load(app, rows)
                if run:  # the first load warms the caches
                    marks[name].append(m)
        late = sum(m["late"] for ms in marks.values() for m in ms)
        table = {k: [m["table"] for m in v] for k, v in marks.items()}
        git = {k: [m["git"] for m in v] for k, v in marks.items()}
        print("dashboard shown after page start: 50 x 40 store %s; 1 x 1 store %s; ratio %.2f "
              "(goal <= 1.2, and 600 ms on a quiet machine)%s"
              % (spread(table["large"]), spread(table["small"]), ratio(table["large"], table["small"]),
                 ", %d loads seen late" % late if late else ""))
        print("active workspace's rows show the git state read: 50 x 40 store %s; 1 x 1 store %s; ratio %.2f "
              "(goal <= 2)" % (spread(git["large"]), spread(git["small"]), ratio(git["large"], git["small"])))
        print("web process memory: 50 x 40 store %.0f MB, 1 x 1 store %.0f MB"
              % (large.web_process_rss_mb(), small.web_process_rss_mb()))
    finally:
        small.quit()
        large.quit()


def idle():
    figures = {}
    for name, store in (("large", git_store(50, 40)), ("small", git_store(1, 1))):
        app = App(store)
        try:
            # Past the start and the git refresh, then a caret blinks in the filter field.
            app.wait_for("return document.querySelectorAll('.project-table tbody .project-branch').length > 0 && "
                         "[].every.call(document.querySelectorAll('.project-table tbody .project-branch'), "
                         "function (b) { return /\\bmain\\b/.test(b.textContent); })", 120)
            # The other workspaces' git reads go on after the active one's.
            deadline = time.time() + 120
            while app.cpu_percent(1) > 20 and time.time() < deadline:
                pass
            app.driver.execute_script("document.querySelector('.filter-field input').focus()")
            time.sleep(1)
            figures[name] = [app.cpu_percent(4) for _ in range(RUNS)]
        finally:
            app.quit()
    print("idle with the filter field focused: 50 x 40 store %s; 1 x 1 store %s (goal <= 5 %% of a core)"
          % (spread(figures["large"], "% of a core", 1), spread(figures["small"], "% of a core", 1)))


# Watches the page's terminal: from the first output event of the flood until
# its end marker is on screen, with the longest gap between frames.
TERMINAL_WATCH = """
var done = arguments[arguments.length - 1], marker = arguments[0];
var rows = document.querySelector('.xterm-rows'), started = 0, longest = 0, last = 0;
var id = window.__QUELTO__.listen('pty-output', function () {
  if (!started) { started = last = performance.now(); window.__QUELTO__.unlisten(id); requestAnimationFrame(frame); }
});
function frame(now) {
  longest = Math.max(longest, now - last); last = now;
  if (rows.textContent.indexOf(marker) >= 0) { done({ms: performance.now() - started, longest: longest}); return; }
  requestAnimationFrame(frame);
}
window.__QUELTO__.invoke('write_to_pty', {projectId: arguments[2], data: arguments[1]});
"""

# A page with nothing but the terminal emulator, of the same size and options
# as the app's, fed the same bytes in 1 KiB writes as fast as it takes them.
BARE_TERMINAL = """
var done = arguments[arguments.length - 1], cols = arguments[0], rowsWanted = arguments[1], total = arguments[2];
var css = document.createElement('style'); css.textContent = arguments[3]; document.head.appendChild(css);
document.body.style.margin = '0';
var host = document.createElement('div'); host.style.cssText = 'width:100vw;height:100vh'; document.body.appendChild(host);
var term = new Terminal({cursorBlink: true, fontSize: 12, lineHeight: 1.1, cols: cols, rows: rowsWanted,
  fontFamily: 'ui-monospace, SFMono-Regular, Menlo, Consolas, monospace'});
term.open(host);
var rows = document.querySelector('.xterm-rows'), chunk = 'x'.repeat(1024), sent = 0, queued = 0;
var started = 0, longest = 0, last = 0;
function feed() {
  while (queued < 1048576 && sent < total) {
    var n = Math.min(1024, total - sent), piece = n === 1024 ? chunk : chunk.slice(0, n);
    sent += n; queued += n;
    if (sent >= total) piece += '\\r\\nBENCH-END\\r\\n';
    term.write(piece, function () { queued -= 1024; if (queued < 524288) feed(); });
  }
}
function frame(now) {
  longest = Math.max(longest, now - last); last = now;
  if (rows.textContent.indexOf('BENCH-END') >= 0) { done({ms: performance.now() - started, longest: longest}); return; }
  requestAnimationFrame(frame);
}
requestAnimationFrame(function () { started = last = performance.now(); feed(); requestAnimationFrame(frame); });
"""


def terminal():
    megabytes = int(os.environ.get("BENCH_TERMINAL_MB", "50"))
    with open(os.path.join(UI, "node_modules", "@xterm", "xterm", "lib", "xterm.js")) as f:
        xterm = f.read()
    with open(os.path.join(UI, "node_modules", "@xterm", "xterm", "css", "xterm.css")) as f:
        xterm_css = f.read()

    def store(home):
        folder = os.path.join(home, "bench")
        os.makedirs(folder)
        return [workspace_record(0, home, [project_record("bench", folder)])]

    app, bare = App(store), App()
    try:
        app.wait_for("return document.querySelector('[aria-label=\"Open terminal for bench\"]')")
        # The UI names the terminal's session; its first output tells the name.
        app.driver.execute_script("window.__benchSession = null; window.__QUELTO__.listen('pty-output', function (p) {"
                                  " window.__benchSession = window.__benchSession || p.project_id; })")
        app.driver.execute_script("document.querySelector('[aria-label=\"Open terminal for bench\"]').click()")
        app.wait_for("return document.querySelector('.xterm-rows') && document.querySelector('.xterm-rows').children.length")
        session = app.wait_for("return window.__benchSession")
        time.sleep(1)
        rows = app.driver.execute_script("return document.querySelector('.xterm-rows').children.length")
        cols = None
        bare.driver.get("about:blank")
        app_runs, bare_runs = [], []
        for run in range(RUNS + 1):
            # The typed command does not hold the marker; the shell's arithmetic makes it.
            command = ('clear; head -c %d /dev/zero | tr "\\\\0" x; echo; echo BENCH-$((%d+1))-END\r'
                       % (megabytes * 1000000, run))
            a = app.driver.execute_async_script(TERMINAL_WATCH, "BENCH-%d-END" % (run + 1), command, session)
            if cols is None:
                # A full row of the flood is as wide as the terminal.
                cols = app.driver.execute_script(
                    "return Math.max.apply(null, [].map.call(document.querySelectorAll('.xterm-rows > div'), "
                    "function (r) { return r.textContent.replace(/[^x]/g, '').length; }))")
            bare.driver.get("about:blank")
            bare.driver.execute_script(xterm + "\n;window.Terminal = Terminal;")
            b = bare.driver.execute_async_script(BARE_TERMINAL, cols, rows, megabytes * 1000000, xterm_css)
            if run:  # the first flood warms both
                app_runs.append(a)
                bare_runs.append(b)
        rate = lambda runs: [megabytes / (r["ms"] / 1000) for r in runs]
        gaps = lambda runs: [r["longest"] for r in runs]
        print("terminal flood of %d MB (%d x %d): page %s, bare page %s, ratio %.2f (goal >= 0.8)"
              % (megabytes, cols, rows, spread(rate(app_runs), "MB/s", 1), spread(rate(bare_runs), "MB/s", 1),
                 ratio(rate(app_runs), rate(bare_runs))))
        print("terminal flood, longest frame gap: page %s, bare page %s (goal: no longer than the bare page's)"
              % (spread(gaps(app_runs)), spread(gaps(bare_runs))))
    finally:
        app.quit()
        bare.quit()


# The document's end is in the panel: the deepest last node of the panel, or
# one of its near ancestors, holds the end text.
DOC_END = """
function docEnds(body, marker) {
  var node = body;
  while (node && node.lastChild) {
    var child = node.lastChild;
    while (child && child.nodeType === 3 && !child.data.trim()) child = child.previousSibling;
    if (!child) break;
    node = child;
  }
  for (var up = 0; node && node !== body && up < 4; up++, node = node.parentNode)
    if (node.textContent.indexOf(marker) >= 0) return true;
  return false;
}
"""

# Opens a project's first document from the table and watches the page: from
# the click until the whole document is in the panel and painted, with the
# longest gap between frames meanwhile.
DOC_OPEN = DOC_END + """
var done = arguments[arguments.length - 1], name = arguments[0], marker = arguments[1];
var start = performance.now(), last = start, longest = 0, shown = 0;
function frame(now) {
  longest = Math.max(longest, now - last); last = now;
  if (shown > 0) { done({ms: shown - start, longest: longest}); return; }
  if (!shown) {
    var body = document.querySelector('app-doc-panel .doc-body');
    if (body && docEnds(body, marker)) {
      shown = -1;
      requestAnimationFrame(function () { setTimeout(function () { shown = performance.now(); }); });
    }
  }
  requestAnimationFrame(frame);
}
requestAnimationFrame(frame);
document.querySelector('[aria-label="Open docs for ' + name + '"]').click();
"""

# The peer: the same markup put straight into a box of the same page with the
# panel's classes, so only style, layout and paint remain.
DOC_DIRECT = DOC_END + """
var done = arguments[arguments.length - 1], html = arguments[0], marker = arguments[1];
var box = document.createElement('article');
box.className = 'doc-body markdown-body';
box.style.cssText = 'position:fixed;inset:120px 16px 16px 16px;overflow:auto;background:var(--bg)';
var start = performance.now(), last = start, longest = 0, shown = 0;
function frame(now) {
  longest = Math.max(longest, now - last); last = now;
  if (shown > 0) { box.remove(); done({ms: shown - start, longest: longest}); return; }
  if (!shown && docEnds(box, marker)) {
    shown = -1;
    requestAnimationFrame(function () { setTimeout(function () { shown = performance.now(); }); });
  }
  requestAnimationFrame(frame);
}
requestAnimationFrame(frame);
box.innerHTML = html;
document.body.appendChild(box);
"""

# Changelogs in the style of a long History.md: a long real one, and the most
# of a document that is read (label, size, goal in ms after the click).
CHANGELOGS = [("127 KB", 127 * 1024, 1000), ("400 KB", 400000, 2500)]
# READMEs that are one huge block, or very many small ones (kind, size); none
# may stall the page.
HUGE_BLOCKS = [("table", 370000), ("quotes", 50000), ("quotes", 400000), ("lists", 100000), ("emphasis", 400000),
               ("paragraph", 400000), ("code", 400000), ("line", 400000), ("rules", 400000), ("fences", 400000)]
BENCH_DIR = os.path.dirname(os.path.abspath(__file__))


def doc_store(home):
    """One project per document: the changelogs and the huge-block READMEs, with the end text of each."""
    sys.path.insert(0, BENCH_DIR)
    import markdown_fixtures
    projects, ends = [], {}
    for label, size, _ in CHANGELOGS:
        name = "history-%d" % size
        text = subprocess.run([sys.executable, os.path.join(BENCH_DIR, "changelog_fixture.py"), str(size)],
                              capture_output=True, text=True, check=True).stdout
        entries = [line for line in text.splitlines() if line.lstrip().startswith(("- ", "* "))]
        # The last entry as the panel's text shows it: link texts, no markup.
        ends[name] = re.sub(r"\[([^\]]*)\]\([^)]*\)", r"\1", entries[-1].lstrip(" -*")).replace("`", "").replace("*", "")
        projects.append((name, "HISTORY.md", text, "changelog"))
    for kind, size in HUGE_BLOCKS:
        name = "huge-%s-%d" % (kind, size)
        projects.append((name, "README.md", markdown_fixtures.KINDS[kind](size), "readme"))
        ends[name] = markdown_fixtures.END
    records = []
    for name, file, text, flag in projects:
        folder = os.path.join(home, name)
        os.makedirs(folder)
        with open(os.path.join(folder, file), "w") as f:
            f.write(text)
        record = project_record(name, folder)
        record["docs"][flag] = True
        records.append(record)
    return [workspace_record(0, home, records)], ends


def open_doc(app, name, marker):
    app.wait_for("return document.querySelector('[aria-label=\"Open docs for %s\"]')" % name, 60)
    figures = app.driver.execute_async_script(DOC_OPEN, name, marker)
    # A long paragraph stands in parts, each a block in the paragraph, which
    # the parser would take apart: the peer gets them as one run of lines.
    html = app.driver.execute_script(
        "var copy = document.querySelector('app-doc-panel .doc-body').cloneNode(true);"
        "copy.querySelectorAll('[doc-lines]').forEach(function (part) {"
        "  part.replaceWith.apply(part, Array.from(part.childNodes)); });"
        "return copy.innerHTML")
    app.driver.execute_script("document.querySelector('[aria-label=\"Close document\"]').click()")
    time.sleep(0.3)
    return figures, html


def docs():
    ends = {}

    def store(home):
        workspaces, found = doc_store(home)
        ends.update(found)
        return workspaces

    # The first long document in a fresh window, where nothing is warm yet,
    # opened once the window's own start-up frames are drawn: their gap (the
    # page's thread is free meanwhile) is printed apart.
    first, settle = [], []
    for _ in range(RUNS):
        app = App(store)
        try:
            app.wait_for("return document.querySelector('[aria-label=\"Open docs for history-%d\"]')"
                         % CHANGELOGS[0][1], 60)
            settle.append(app.driver.execute_async_script(SETTLE))
            first.append(open_doc(app, "history-%d" % CHANGELOGS[0][1], ends["history-%d" % CHANGELOGS[0][1]])[0])
        finally:
            app.quit()
    print("fresh window, from the table shown until a second without a frame gap over 100 ms: %s; longest frame "
          "gap meanwhile %s; longest wait of a 0 ms timer meanwhile %s" % (
              spread([r["ms"] for r in settle]), spread([r["longest"] for r in settle]),
              spread([r["timer"] for r in settle])))
    print("first document in a fresh window, changelog of %s: shown after the click %s; longest frame gap %s "
          "(goal <= 500 ms)" % (CHANGELOGS[0][0], spread([r["ms"] for r in first]),
                                spread([r["longest"] for r in first])))

    app = App(store)
    try:
        documents = [("changelog of %s" % label, "history-%d" % size, goal) for label, size, goal in CHANGELOGS]
        documents += [("README of %s, %d KB" % (kind, size // 1000), "huge-%s-%d" % (kind, size), None)
                      for kind, size in HUGE_BLOCKS]
        for title, name, goal in documents:
            opened, direct = [], []
            for run in range(RUNS + 1):
                a, html = open_doc(app, name, ends[name])
                b = app.driver.execute_async_script(DOC_DIRECT, html, ends[name])
                time.sleep(0.3)
                if run:  # the first opening warms the caches
                    opened.append(a)
                    direct.append(b)
            print("%s shown after the click: panel %s; same markup put in directly %s; ratio %.2f%s"
                  % (title, spread([r["ms"] for r in opened]), spread([r["ms"] for r in direct]),
                     ratio([r["ms"] for r in opened], [r["ms"] for r in direct]),
                     " (goal <= %d ms)" % goal if goal else ""))
            print("%s, longest frame gap: panel %s; put in directly %s (goal <= 500 ms)"
                  % (title, spread([r["longest"] for r in opened]), spread([r["longest"] for r in direct])))
    finally:
        app.quit()


# Waits until the page has drawn frames for a second with no gap over 100 ms,
# with the longest frame gap and the longest wait of a 0 ms timer meanwhile
# (a late timer means the page's own thread was busy).
SETTLE = """
var done = arguments[arguments.length - 1], start = performance.now(), last = start, calm = start;
var longest = 0, timer = 0, tick = start, over = false;
function spin() { var now = performance.now(); timer = Math.max(timer, now - tick); tick = now; if (!over) setTimeout(spin, 0); }
setTimeout(spin, 0);
function frame(now) {
  longest = Math.max(longest, now - last);
  if (now - last > 100) calm = now;
  last = now;
  if (now - calm >= 1000 || now - start > 10000) {
    over = true;
    done({ms: calm - start, longest: longest, timer: timer});
    return;
  }
  requestAnimationFrame(frame);
}
requestAnimationFrame(frame);
"""

# Opens a project's README from the table and waits until the panel shows the
# note that it is plain text (or, with no note asked for, its heading) and has
# painted, with the longest frame gap meanwhile. A second project's README may
# be opened after a pause (the first closed, back to the table), the one then
# waited for.
DOC_OPEN_UNTIL = """
var done = arguments[arguments.length - 1], first = arguments[0], second = arguments[1], plain = arguments[2];
var start = performance.now(), last = start, longest = 0, shown = 0, opened = start;
function open(name) {
  document.querySelector('[aria-label="Open docs for ' + name + '"]').click();
  opened = performance.now();
}
function frame(now) {
  longest = Math.max(longest, now - last); last = now;
  if (shown > 0) { done({ms: shown - opened, longest: longest}); return; }
  var panel = document.querySelector('app-doc-panel');
  var title = panel && panel.querySelector('.doc-title');
  var wanted = second || first;
  var ready = title && title.textContent.trim() === wanted &&
      (plain ? /plain text/.test((panel.querySelector('.doc-note') || {}).textContent)
             : panel.querySelector('.doc-body h1'));
  if (!shown && ready) {
    shown = -1;
    requestAnimationFrame(function () { setTimeout(function () { shown = performance.now(); }); });
  }
  requestAnimationFrame(frame);
}
requestAnimationFrame(frame);
open(first);
if (second) setTimeout(function () {
  document.querySelector('[aria-label="Close document"]').click();
  setTimeout(function () { open(second); });
}, 100);
"""

RENDER_AT_ONCE = """
var done = arguments[arguments.length - 1], texts = arguments[0], start = performance.now();
Promise.all(texts.map(function (text) {
  return window.__QUELTO__.invoke('render_markdown', {text: text});
})).then(function (answers) {
  done({ms: performance.now() - start, given_up: answers.filter(function (a) { return a === null; }).length});
});
"""


def docs_slow():
    size = 400000
    slow = {
        "images": "![[]()" * (size // 6),
        "www-run": "www.a_" * (size // 6),
        # Within the bound, so that nothing of it is cut away.
        "table-row": "|a" * 99999 + "\n" + "|-" * 99999 + "\n",
    }

    def store(home):
        projects = []
        for name, text in list(slow.items()) + [("small", "# Small\n\nA README.\n")]:
            folder = os.path.join(home, name)
            os.makedirs(folder)
            with open(os.path.join(folder, "README.md"), "w") as f:
                f.write(text)
            record = project_record(name, folder)
            record["docs"]["readme"] = True
            projects.append(record)
        return [workspace_record(0, home, projects)]

    app = App(store)
    close = "var c = document.querySelector('[aria-label=\"Close document\"]'); if (c) c.click();"
    try:
        app.wait_for("return document.querySelector('[aria-label=\"Open docs for small\"]')", 60)
        # Past the window's own start-up frames, whose gap is no document's.
        app.driver.execute_async_script(SETTLE)
        for name in slow:
            runs = []
            for _ in range(RUNS):
                runs.append(app.driver.execute_async_script(DOC_OPEN_UNTIL, name, None, True))
                app.driver.execute_script(close)
                time.sleep(0.3)
            print("slow Markdown (%s, %d KB) shown as plain text after the click: %s; longest frame gap %s "
                  "(goals: 2 s of CPU for the render, no gap over 0.5 s)"
                  % (name, len(slow[name]) // 1000, spread([r["ms"] for r in runs]),
                     spread([r["longest"] for r in runs])))
        alone, behind = [], []
        for _ in range(RUNS):
            alone.append(app.driver.execute_async_script(DOC_OPEN_UNTIL, "small", None, False)["ms"])
            app.driver.execute_script(close)
            time.sleep(0.3)
            behind.append(app.driver.execute_async_script(DOC_OPEN_UNTIL, "images", "small", False)["ms"])
            app.driver.execute_script(close)
            # The given-up render of the first ends on its own.
            time.sleep(2.5)
        print("30-byte README shown while a slow render runs: %s; opened alone %s (goal: about the same)"
              % (spread(behind), spread(alone)))
        one, three = [], []
        for _ in range(RUNS):
            one.append(app.driver.execute_async_script(RENDER_AT_ONCE, [slow["images"]])["ms"])
            three.append(app.driver.execute_async_script(RENDER_AT_ONCE, list(slow.values()))["ms"])
        print("render_markdown of the slow texts: three at once %s, one alone %s, ratio %.2f "
              "(goal: side by side, about 1 on three free cores)" % (spread(three), spread(one), ratio(three, one)))
    finally:
        app.quit()


ROUND_TRIPS = """
var done = arguments[arguments.length - 1], name = arguments[0], n = arguments[1], times = [];
(async function () {
  for (var i = 0; i < n; i++) {
    var t = performance.now();
    try { await window.__QUELTO__.invoke(name, {}); } catch (e) {}
    times.push(performance.now() - t);
  }
  done(times);
})();
"""


def bridge():
    app = App()
    try:
        for name, n in (("no_such_command", 500), ("system_info", 50)):
            times = sorted(app.driver.execute_async_script(ROUND_TRIPS, name, n))
            print("bridge round trip %-16s median %.2f ms, p95 %.2f ms (%d calls)"
                  % (name, statistics.median(times), times[int(len(times) * 0.95) - 1], n))
    finally:
        app.quit()


PARTS = {"startup": startup, "dashboard": dashboard, "idle": idle, "terminal": terminal, "docs": docs,
         "docs-slow": docs_slow, "bridge": bridge}

if __name__ == "__main__":
    print("load average before: %.1f %.1f %.1f on %d cores" % (os.getloadavg() + (os.cpu_count(),)))
    only = os.environ.get("BENCH_ONLY")
    for name, part in PARTS.items():
        if not only or only == name or name.startswith(only + "-"):
            part()
    print("load average after: %.1f %.1f %.1f" % os.getloadavg())
