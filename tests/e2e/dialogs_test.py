"""The dialogs of the real window hold the keyboard focus: it goes in on open, Tab and
Shift+Tab go round inside, Escape closes the top dialog alone and the focus goes back."""
import json
import os
import shutil
import unittest

from app_session import AppSession, use_temporary_home
from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.keys import Keys

# Prints a line, then waits, so the terminal stays open.
COMMAND = "echo ready-$((40+2)); sleep 600"


def project(folder, name):
    return {
        "id": name, "name": name, "path": os.path.join(folder, name), "project_type": "Node",
        "default_command": COMMAND, "git_branch": None, "status": "Stopped",
        "docs": {"readme": False, "changelog": False, "storybook": False, "storybook_command": None,
                 "storybook_port": None, "openapi_file": None, "swagger_path": None, "api_port": None},
        "git": None,
    }


# Each dialog: its name, its opener (a button named by label or by text), and the selector of
# what takes the focus.
DIALOGS = [
    ("Settings", "Settings", 'button[aria-label="Close"]'),
    ("Edit workspace", "Edit Keys", "input.input"),
    ("Add project", "Add project", "#project-folder-field"),
    ("Start commands", "Edit command for api", 'input[aria-label="Command 1"]'),
    ("Environment", "Environment for api", 'button[aria-label="Close"]'),
    ("Remove project", "Remove web", 'button[aria-label="Close"]'),
]

BUTTON = """
var label = arguments[0];
return Array.from(document.querySelectorAll('button')).find(function (b) {
  return b.getAttribute('aria-label') === label || b.textContent.trim() === label;
});
"""

# The focus as one text: which dialog holds it (by name) and what it is.
FOCUS = """
var a = document.activeElement;
var box = a && a.closest('[role=dialog]');
var named = box && (box.getAttribute('aria-label') ||
  (document.getElementById(box.getAttribute('aria-labelledby')) || {}).textContent);
return [named || null, a ? a.tagName + ':' + (a.getAttribute('aria-label') || a.id || a.textContent.trim().slice(0, 16)) : null];
"""


class DialogsTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.home = use_temporary_home()
        folder = os.path.join(cls.home, "ws")
        for name in ("api", "web"):
            os.makedirs(os.path.join(folder, name))
        store = os.path.join(cls.home, "data/com.quelto.app")
        os.makedirs(store)
        with open(os.path.join(store, "workspaces.bin"), "w") as f:
            json.dump({"workspaces_list": [{
                "id": "6d3c0f4e-0000-4000-8000-0000000000bb", "name": "Keys", "rootPath": folder,
                "projects": [project(folder, "api"), project(folder, "web")],
                "createdAt": "2025-01-01T00:00:00.000Z", "icon": {"kind": "lucide", "name": "box"},
            }]}, f)
        cls.session = AppSession().start()
        cls.driver = cls.session.driver
        cls.wait_for("return !!document.querySelector('button[aria-label=\"Start api\"]')")

    @classmethod
    def tearDownClass(cls):
        try:
            cls.session.stop()
        finally:
            shutil.rmtree(cls.home, ignore_errors=True)

    @classmethod
    def wait_for(cls, script, *args, timeout=60):
        return cls.session.wait_for(script, *args, timeout=timeout)

    def keys(self, *keys, ctrl=False, shift=False):
        chain = ActionChains(self.driver)
        for modifier, held in ((Keys.CONTROL, ctrl), (Keys.SHIFT, shift)):
            if held:
                chain.key_down(modifier)
        chain.send_keys(*keys)
        for modifier, held in ((Keys.SHIFT, shift), (Keys.CONTROL, ctrl)):
            if held:
                chain.key_up(modifier)
        chain.perform()

    def focus(self):
        return self.driver.execute_script(FOCUS)

    def wait_focus(self, dialog, selector):
        return self.wait_for("var a = document.activeElement; var box = a && a.closest('[role=dialog]');"
                             "return !!box && box.textContent.indexOf(arguments[0]) >= 0 && a.matches(arguments[1]);",
                             dialog, selector, timeout=10)

    def open_dialogs(self):
        return self.driver.execute_script("return document.querySelectorAll('dialog[open]').length")

    def test_each_dialog_holds_the_focus_and_gives_it_back(self):
        for name, opener, first in DIALOGS:
            with self.subTest(dialog=name):
                button = self.driver.execute_script(BUTTON, opener)
                self.driver.execute_script("arguments[0].focus()", button)
                self.keys(Keys.ENTER)
                self.wait_focus(name, first)
                for backwards in (False, True):
                    for press in range(14):
                        self.keys(Keys.TAB, shift=backwards)
                        where = self.focus()
                        self.assertEqual(where[0], name, "%s press %d left the dialog: %s" % (
                            "Shift+Tab" if backwards else "Tab", press + 1, where))
                self.keys(Keys.ESCAPE)
                self.wait_for("return document.querySelectorAll('dialog[open]').length === 0"
                              " && document.activeElement === arguments[0]", button, timeout=10)

    def test_one_escape_closes_the_top_dialog_only(self):
        opener = 'button[aria-label="Edit command for api"]'
        self.driver.execute_script("document.querySelector(arguments[0]).focus()", opener)
        self.keys(Keys.ENTER)
        self.wait_focus("Start commands", 'input[aria-label="Command 1"]')
        self.keys("k", ctrl=True)
        self.wait_for("return document.activeElement && document.activeElement.getAttribute('role') === 'combobox'")
        self.keys("Open settings")
        self.keys(Keys.ENTER)
        self.wait_focus("Settings", 'button[aria-label="Close"]')
        self.assertEqual(self.open_dialogs(), 2)
        self.keys(Keys.ESCAPE)
        self.wait_focus("Start commands", 'input[aria-label="Command 1"]')
        self.assertEqual(self.open_dialogs(), 1)
        self.keys(Keys.ESCAPE)
        self.wait_for("return document.querySelectorAll('dialog[open]').length === 0"
                      " && document.activeElement === document.querySelector(arguments[0])", opener, timeout=10)

    def test_escape_in_the_find_bar_gives_the_focus_back_to_the_terminal(self):
        self.driver.execute_script("document.querySelector('button[aria-label=\"Start web\"]').click()")
        self.wait_for("var r = document.querySelector('app-terminal-list .xterm-rows');"
                      "return !!r && r.textContent.indexOf('ready-42') >= 0")
        self.driver.execute_script("document.querySelector('app-terminal-list .dock-pane.active textarea').focus()")
        self.keys("f", ctrl=True)
        self.wait_for("return document.activeElement && document.activeElement.type === 'search'")
        self.keys(Keys.ESCAPE)
        self.wait_for("return !document.querySelector('.dock-find') && !!document.activeElement"
                      " && document.activeElement.matches('app-terminal-list .dock-pane.active textarea')",
                      timeout=10)


if __name__ == "__main__":
    unittest.main()
