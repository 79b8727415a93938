"""Starting the real app under WebKitWebDriver, for the window tests."""
import os
import socket
import subprocess
import tempfile
import time

from selenium import webdriver
from selenium.webdriver.common.options import ArgOptions

APP = os.environ.get("QUELTO_APP", "build/release/quelto")


def use_temporary_home():
    """A fresh home for the app and its shells; the caller removes it."""
    home = tempfile.mkdtemp()
    for name, value in (("HOME", home), ("TMPDIR", home),
                        ("XDG_DATA_HOME", os.path.join(home, "data")),
                        ("XDG_CACHE_HOME", os.path.join(home, "cache"))):
        os.environ[name] = value
    return home


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def port_open(port):
    with socket.socket() as s:
        s.settimeout(0.2)
        return s.connect_ex(("127.0.0.1", port)) == 0


class AppSession:
    """One run of the app, driven through WebKitWebDriver; a context manager."""

    def start(self):
        port = free_port()
        self.driver_process = subprocess.Popen(["WebKitWebDriver", "--port=%d" % port],
                                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        deadline = time.time() + 20
        while not port_open(port):
            if time.time() > deadline:
                raise RuntimeError("WebKitWebDriver did not start")
            time.sleep(0.1)
        options = ArgOptions()
        options.set_capability("webkitgtk:browserOptions",
                               {"binary": os.path.abspath(APP), "args": ["--automation"]})
        self.driver = webdriver.Remote(command_executor="http://127.0.0.1:%d" % port, options=options)
        self.driver.set_script_timeout(20)
        return self

    def wait_for(self, script, *args, timeout=60):
        """The first truthy value of the script, tried every 0.1 s."""
        deadline = time.time() + timeout
        while time.time() < deadline:
            value = self.driver.execute_script(script, *args)
            if value:
                return value
            time.sleep(0.1)
        raise AssertionError("timed out waiting for: %s\n%s" % (
            script, self.driver.execute_script("return document.body.innerText")))

    def web_processes(self):
        """Pids of the web processes below this run's driver: never another run's."""
        return self.descendants("WebKitWebProces")  # the kernel keeps 15 characters

    def descendants(self, prefix):
        children = {}
        for entry in os.listdir("/proc"):
            if not entry.isdigit():
                continue
            try:
                with open("/proc/%s/stat" % entry) as f:
                    stat = f.read()
            except OSError:
                continue
            name = stat[stat.index("(") + 1:stat.rindex(")")]
            parent = int(stat[stat.rindex(")") + 2:].split()[1])
            children.setdefault(parent, []).append((int(entry), name))
        found, todo = [], [self.driver_process.pid]
        while todo:
            for pid, name in children.get(todo.pop(), []):
                todo.append(pid)
                if name.startswith(prefix):
                    found.append(pid)
        return found

    def stop(self, session_lost=False):
        try:
            if session_lost:
                # The driver dropped the session with its page and cannot
                # close the app any more.
                for pid in self.descendants("quelto"):
                    os.kill(pid, 15)
            else:
                self.driver.quit()
        finally:
            self.driver_process.terminate()
            self.driver_process.wait(10)

    def __enter__(self):
        return self.start()

    def __exit__(self, *exc):
        self.stop()
