#!/usr/bin/python3
"""Figures for the desktop shell, printed, not asserted.

- start-up: exec to the page's first paint, the app against a bare WebKitGTK
  window serving the same embedded files (goal: at most 1.2 times the bare one);
- bridge round trip: awaited one by one from the page, for system_info and for
  a name that no command has (the bridge alone);
- dashboard: the real window with a store of 50 workspaces of 40 projects,
  from page start until the project table is shown (polled, so an upper
  bound), and the web process's memory (goal: 500 ms);
- event throughput: a terminal session printing a large output, in MB/s of
  event payload reaching the page, with the longest gap between frames
  (goal: at least 100 MB/s, no stall over 50 ms).

Run under a display, e.g.: xvfb-run -a -s "-screen 0 1920x1080x24" bench/shell_bench.py BUILD_DIR
"""
import os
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
    a, b = statistics.median(app), statistics.median(bare)
    print("start-up to first paint: app %.0f ms, bare window %.0f ms (median of %d), ratio %.2f (goal <= 1.2)"
          % (a, b, RUNS, a / b))


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def driver_session():
    port = free_port()
    process = subprocess.Popen(["WebKitWebDriver", "--port=%d" % port],
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    for _ in range(200):
        with socket.socket() as s:
            if s.connect_ex(("127.0.0.1", port)) == 0:
                break
        time.sleep(0.05)
    options = ArgOptions()
    options.set_capability("webkitgtk:browserOptions", {"binary": APP, "args": ["--automation"]})
    driver = webdriver.Remote(command_executor="http://127.0.0.1:%d" % port, options=options)
    driver.set_script_timeout(600)
    for _ in range(200):
        if driver.execute_script("return typeof window.__QUELTO__ === 'object'"):
            break
        time.sleep(0.05)
    return driver, process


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

THROUGHPUT = """
var done = arguments[arguments.length - 1], megabytes = arguments[0];
var bytes = 0, started = 0, finished = false, longest = 0, last = performance.now();
function frame(now) { longest = Math.max(longest, now - last); last = now; if (!finished) requestAnimationFrame(frame); }
var id = window.__QUELTO__.listen('pty-output', function (p) {
  if (!started) started = performance.now();
  bytes += p.data.length;
  if (p.data.indexOf('BENCH-2-END') >= 0) {
    finished = true;
    window.__QUELTO__.unlisten(id);
    done({bytes: bytes, ms: performance.now() - started, longest: longest});
  }
});
(async function () {
  try {
    await window.__QUELTO__.invoke('open_shell', {projectId: 'bench', path: arguments[1]});
  } catch (e) { finished = true; done({error: String(e)}); return; }
  requestAnimationFrame(frame);
  await window.__QUELTO__.invoke('write_to_pty', {projectId: 'bench',
    data: 'head -c ' + (megabytes * 1000000) + ' /dev/zero | tr "\\\\0" x; echo; echo BENCH-$((1+1))-END\\r'});
})();
"""


def bridge_and_events():
    home = tempfile.mkdtemp()
    os.environ.update(HOME=home, TMPDIR=home, XDG_DATA_HOME=home, XDG_CACHE_HOME=home)
    driver, process = driver_session()
    try:
        for name, n in (("no_such_command", 500), ("system_info", 50)):
            times = sorted(driver.execute_async_script(ROUND_TRIPS, name, n))
            print("bridge round trip %-16s median %.2f ms, p95 %.2f ms (%d calls)"
                  % (name, statistics.median(times), times[int(len(times) * 0.95) - 1], n))
        megabytes = int(os.environ.get("BENCH_EVENT_MB", "200"))
        result = driver.execute_async_script(THROUGHPUT.replace("arguments[1]", repr(home)), megabytes)
        if "error" in result:
            print("event throughput: skipped (%s)" % result["error"])
        else:
            mb = result["bytes"] / 1e6
            print("event throughput: %.0f MB in %.0f ms = %.0f MB/s (goal >= 100), longest frame gap %.0f ms (goal <= 50)"
                  % (mb, result["ms"], mb / (result["ms"] / 1000), result["longest"]))
    finally:
        driver.quit()
        process.terminate()
        shutil.rmtree(home, ignore_errors=True)


def big_store():
    kinds = ["Angular", "Node", "Rust", "Go", "Flutter", "SpringBoot", "Java"]
    workspaces = []
    for w in range(int(os.environ.get("BENCH_WORKSPACES", "50"))):
        projects = []
        for p in range(40):
            projects.append({
                "id": "project-%d" % p, "name": "project-%d" % p, "path": "/nonexistent/w%d/project-%d" % (w, p),
                "project_type": kinds[p % len(kinds)], "default_command": "npm run dev", "git_branch": "main",
                "status": "Stopped",
                "docs": {"readme": False, "changelog": False, "storybook": False, "storybook_command": None,
                         "storybook_port": None, "openapi_file": None, "swagger_path": None, "api_port": None},
                "git": {"dirty": p % 3 == 0, "ahead": p % 2, "behind": 0}})
        workspaces.append({"id": "00000000-0000-4000-8000-%012d" % w, "name": "Workspace %d" % (w + 1),
                           "rootPath": "/nonexistent/w%d" % w, "projects": projects,
                           "createdAt": "2025-01-01T00:00:00.000Z", "icon": {"kind": "lucide", "name": "box"}})
    return {"workspaces_list": workspaces}


def descends_from_app(pid):
    """Whether a process was started, directly or not, by a quelto process."""
    for _ in range(10):
        try:
            with open("/proc/%s/stat" % pid) as f:
                fields = f.read().rsplit(")", 1)[1].split()
            with open("/proc/%s/comm" % pid) as f:
                if f.read().strip() == "quelto":
                    return True
        except OSError:
            return False
        pid = fields[1]
        if pid in ("0", "1"):
            return False
    return False


def web_process_rss_mb():
    total = 0
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            with open("/proc/%s/comm" % pid) as f:
                if f.read().strip() != "WebKitWebProces" or not descends_from_app(pid):
                    continue
            with open("/proc/%s/status" % pid) as f:
                for line in f:
                    if line.startswith("VmRSS:"):
                        total += int(line.split()[1])
        except OSError:
            pass
    return total / 1024


def dashboard():
    import json
    home = tempfile.mkdtemp()
    os.environ.update(HOME=home, TMPDIR=home, XDG_DATA_HOME=home, XDG_CACHE_HOME=home)
    os.makedirs(os.path.join(home, "com.quelto.app"))
    with open(os.path.join(home, "com.quelto.app", "workspaces.bin"), "w") as f:
        json.dump(big_store(), f)
    driver, process = driver_session()
    shown = []
    try:
        for run in range(RUNS):
            if run:
                driver.execute_script("location.reload()")
                time.sleep(0.05)
            for _ in range(1000):
                t = driver.execute_script(
                    "return document.querySelectorAll('.project-table tbody tr').length >= 40 ? performance.now() : 0")
                if t:
                    shown.append(t)
                    break
                time.sleep(0.005)
        print("dashboard (%d x 40) shown in the real window: median %.0f ms after page start (goal 500), "
              "web process memory %.0f MB" % (len(big_store()["workspaces_list"]), statistics.median(shown), web_process_rss_mb()))
    finally:
        driver.quit()
        process.terminate()
        shutil.rmtree(home, ignore_errors=True)


if __name__ == "__main__":
    only = os.environ.get("BENCH_ONLY")
    if only == "dashboard":
        dashboard()
        sys.exit(0)
    if only == "bridge":
        bridge_and_events()
        sys.exit(0)
    startup()
    dashboard()
    bridge_and_events()
