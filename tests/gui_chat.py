#!/usr/bin/env python3
"""GUI test of the main window's commands, the assistant's panel and the settings dialog, on the
Windows build under Wine inside an X server (test.sh runs it under xvfb-run).

    gui_chat.py RUNNER PREFIX EXE PROBE OUTDIR

Starts EXE with no design and a settings file of its own that points the assistant at a
chat-completions server this script runs on 127.0.0.1. The window's texts are read, and the
commands sent, by PROBE (gui_probe.exe, run under the same Wine prefix); the rest is done with
xdotool. Steps, each with a screenshot in OUTDIR:

  1-demo.png       File -> Open Demo: the status line gives the sample's title and counts
  2-erc.png        Tools -> Run ERC: the ERC tab with the clean row; a double-click on it
  3-tabs.png       a click on the Inspector tab, then Right twice: the AI Assistant tab
  4-answer.png     a question: the "You" line, two tool lines, the answer; GND lit on the canvas
  5-settings.png   Tools -> Settings; Escape writes nothing, Enter (Close) rewrites the file
  6-error.png      with the server stopped: a "You" line, an "Error" line, Send enabled again
  7-export.png     File -> Export SVG: the save dialog; the file holds the highlighted net
  8-open-error.png File -> Open of a legacy design: the "Error" box; nothing changes
  9-opened.png     File -> Open of a KiCad design: its status line

Exits 1 with a message on any failure.
"""
import http.server
import json
import os
import subprocess
import sys
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from gui_smoke import HIGHLIGHT, close_main_window, main_window, run, scan, screenshot  # noqa: E402

HIGHLIGHT_SVG = "#ffcc00"
ANSWER = "GND ties the 555 and the LED to ground."
QUESTION = "Where does GND go?"
PROMPT = "Be brief.\nName the parts."  # a line break survives the multi-line field unchanged


def fail(msg):
    print("gui chat test: FAILED: " + msg, file=sys.stderr)
    sys.exit(1)


class ChatHandler(http.server.BaseHTTPRequestHandler):
    """A scripted model: tool calls first, then, once it has their results, the answer."""
    requests = []

    def do_POST(self):
        body = json.loads(self.rfile.read(int(self.headers.get("Content-Length", 0))))
        ChatHandler.requests.append((self.path, body))
        if body["messages"][-1]["role"] == "tool":
            message = {"role": "assistant", "content": ANSWER}
        else:
            calls = [("c1", "list_sheets", "{}"), ("c2", "highlight_net", '{"name":"GND"}')]
            message = {"role": "assistant", "content": None, "tool_calls": [
                {"id": i, "type": "function", "function": {"name": n, "arguments": a}} for i, n, a in calls]}
        data = json.dumps({"id": "r", "choices": [{"index": 0, "message": message}]}).encode()
        self.send_response(200)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)

    def log_message(self, *args):
        pass


class Gui:
    def __init__(self, runner, prefix, probe, env):
        self.runner, self.prefix, self.probe, self.env = runner, prefix, probe, env

    def probe_run(self, *args):
        r = run(self.runner, self.prefix, self.probe, *args, env=self.env)
        if r.returncode != 0:
            fail(f"gui_probe {' '.join(args)}: {r.stderr.strip()}")
        return r.stdout

    def dump(self):
        return json.loads(self.probe_run("dump"))

    def control(self, id_):
        return self.dump()["controls"][str(id_)]

    def wait(self, what, test, timeout=30):
        """Dumps until test(dump) holds; fails with the last dump otherwise."""
        deadline = time.time() + timeout
        while True:
            d = self.dump()
            if test(d):
                return d
            if time.time() > deadline:
                fail(f"{what} within {timeout} s; window state: {json.dumps(d, ensure_ascii=False)}")
            time.sleep(0.5)


def wait_window(name, what, timeout=30):
    deadline = time.time() + timeout
    while time.time() < deadline:
        found = run("xdotool", "search", "--name", name).stdout.split()
        if found:
            return found[0]
        time.sleep(0.5)
    fail(f"no window for {what} ({name}) within {timeout} s")


def file_dialog(gui, command, title, path, shot_path):
    """Runs a menu command that opens a common file dialog and chooses `path` in it."""
    gui.probe_run("command", command)
    dialog = wait_window("^" + title + "$", "the " + title + " dialog")
    time.sleep(1.5)
    if shot_path:
        screenshot(shot_path)
    run("xdotool", "windowfocus", "--sync", dialog)
    run("xdotool", "key", "--window", dialog, "End", "shift+Home", "BackSpace")
    run("xdotool", "type", "--window", dialog, "Z:" + path.replace("/", "\\"))
    run("xdotool", "key", "--window", dialog, "Return")


def text(d, id_):
    return d["controls"][str(id_)]["text"]


def lit_pixels(path):
    img = screenshot(path)
    return scan(img, (0, 0, img[0], img[1]), HIGHLIGHT, 40)[1]


def main():
    if len(sys.argv) != 6:
        fail("usage: gui_chat.py RUNNER PREFIX EXE PROBE OUTDIR")
    runner, prefix, exe, probe, outdir = sys.argv[1:]
    os.makedirs(outdir, exist_ok=True)
    shot = lambda name: os.path.join(outdir, name)  # noqa: E731

    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), ChatHandler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    base_url = f"http://127.0.0.1:{server.server_address[1]}/v1"
    settings_path = os.path.join(outdir, "settings.json")
    # Compact on purpose: a save by the program always rewrites it pretty-printed.
    with open(settings_path, "w") as f:
        json.dump({"ai": {"base_url": base_url, "model": "test-model", "provider": "ollama",
                          "extra_system_prompt": PROMPT}}, f,
                  separators=(",", ":"))
    env = dict(os.environ, VELLOQUIN_SETTINGS=settings_path)
    gui = Gui(runner, prefix, probe, env)

    app = subprocess.Popen([runner, prefix, exe], env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                           text=True)
    try:
        window = main_window(app, fail)
        gui.wait("the start-up status line", lambda d: text(d, 1008) == "Open a schematic to begin.")

        # 1. Open Demo.
        gui.probe_run("command", "2002")
        d = gui.wait("the demo's status line", lambda d: "components," in text(d, 1008))
        status = text(d, 1008)
        if "  \u2014  " not in status or not status.endswith(" nets"):
            fail("status line after Open Demo: " + repr(status))
        time.sleep(1)
        screenshot(shot("1-demo.png"))
        print("demo: status " + repr(status))

        # 2. Run ERC, then double-click its row.
        gui.probe_run("command", "2007")
        d = gui.wait("the ERC tab", lambda d: d["controls"]["1004"]["visible"] and d["rows"])
        if d["rows"] != ["\u2705 No issues found."]:
            fail("rule-check rows of the demo: " + repr(d["rows"]))
        gui.probe_run("dblclick-row", "0")
        time.sleep(1)
        screenshot(shot("2-erc.png"))
        if text(gui.dump(), 1008) != status:
            fail("the row's double-click changed the status line")
        print("erc: rows " + repr(d["rows"]))

        # 3. Tabs: a click on the first tab, then the arrow keys to the third.
        left, top = d["tabsRect"][0], d["tabsRect"][1]
        run("xdotool", "mousemove", str(left + 25), str(top + 10), "click", "1")
        gui.wait("the Inspector tab after a click", lambda d: d["controls"]["1003"]["visible"]
                 and not d["controls"]["1004"]["visible"])
        run("xdotool", "key", "Right", "Right")
        d = gui.wait("the AI Assistant tab after Right Right", lambda d: all(
            d["controls"][i]["visible"] for i in ("1005", "1006", "1007")))
        screenshot(shot("3-tabs.png"))

        # 4. A question answered by the scripted server.
        lit_before = lit_pixels(shot("4-answer.png"))
        gui.probe_run("settext", "1006", QUESTION)
        gui.probe_run("command", "1007")
        d = gui.wait("the answer", lambda d: "AI: " in text(d, 1005) and d["controls"]["1007"]["enabled"])
        transcript = text(d, 1005)
        expected = ["You: " + QUESTION, "\U0001F527: calling list_sheets({})",
                    "\U0001F527: calling highlight_net({\"name\":\"GND\"})", "AI: " + ANSWER]
        at = [transcript.find(line + "\r\n\r\n") for line in expected]
        if -1 in at or at != sorted(at):
            fail("transcript after the question: " + repr(transcript))
        if text(d, 1006) != "" or not d["controls"]["1006"]["enabled"]:
            fail("the input line is not empty and enabled after the answer")
        time.sleep(1)
        lit_after = lit_pixels(shot("4-answer.png"))
        print(f"answer: transcript ok; highlight pixels {lit_before} before, {lit_after} after")
        if lit_after < lit_before + 50:
            fail("no highlight appeared on the canvas (see 4-answer.png)")
        if len(ChatHandler.requests) != 2 or ChatHandler.requests[0][0] != "/v1/chat/completions":
            fail("requests to the server: " + repr([p for p, _ in ChatHandler.requests]))

        # 5. The settings dialog: Escape writes nothing; Close (Enter) rewrites the file.
        original = open(settings_path, "rb").read()
        for key, rewritten in (("Escape", False), ("Return", True)):
            gui.probe_run("command", "2008")
            gui.wait("the settings dialog", lambda d: d["settingsDialog"])
            dialog = run("xdotool", "search", "--name", "^Settings$").stdout.split()
            if not dialog:
                fail("xdotool finds no window named 'Settings'")
            time.sleep(1)
            if rewritten:
                screenshot(shot("5-settings.png"))
            run("xdotool", "windowfocus", "--sync", dialog[0])
            run("xdotool", "key", "--window", dialog[0], key)
            gui.wait(f"the dialog to close on {key}", lambda d: not d["settingsDialog"], timeout=15)
            now = open(settings_path, "rb").read()
            if not rewritten and now != original:
                fail("Escape changed the settings file")
            if rewritten:
                if now == original:
                    fail("Close did not rewrite the settings file")
                saved = json.loads(now)
                if (saved["ai"]["base_url"] != base_url or saved["ai"]["model"] != "test-model"
                        or saved["ai"]["extra_system_prompt"] != PROMPT):
                    fail("Close saved other AI settings: " + repr(saved["ai"]))
                if not now.startswith(b"{\r\n  \""):  # text mode: CR LF on Windows
                    fail("the saved file is not pretty-printed")
        print("settings: Escape left the file alone; Close rewrote it")

        # 6. The server gone: an "Error" line, and Send works again.
        server.shutdown()
        server.server_close()
        before = text(gui.dump(), 1005)
        gui.probe_run("settext", "1006", "Still there?")
        gui.probe_run("command", "1007")
        d = gui.wait("the error line", lambda d: "Error: " in text(d, 1005)[len(before):]
                     and d["controls"]["1007"]["enabled"], timeout=60)
        added = text(d, 1005)[len(before):]
        if not added.startswith("You: Still there?\r\n\r\nError: "):
            fail("transcript after the failed question: " + repr(added))
        if not d["controls"]["1006"]["enabled"]:
            fail("the input line stayed disabled after the error")
        time.sleep(1)
        screenshot(shot("6-error.png"))
        print("no server: " + repr(added.strip()))

        # 7. Export SVG through the save dialog: the highlighted net goes into the file.
        svg_out = os.path.abspath(os.path.join(outdir, "export.svg"))
        if os.path.exists(svg_out):
            os.remove(svg_out)
        file_dialog(gui, "2003", "Export SVG", svg_out, shot("7-export.png"))
        d = gui.wait("the export's status line", lambda d: text(d, 1008).startswith("Exported "))
        svg = open(svg_out, encoding="utf-8").read() if os.path.exists(svg_out) else ""
        if "</svg>" not in svg or HIGHLIGHT_SVG not in svg:
            fail("the exported SVG is missing or holds no highlight: " + svg_out)
        print("export: " + repr(text(d, 1008)))

        # 8. Open: a legacy design is refused in an "Error" box and changes nothing; a KiCad one opens.
        data = os.path.join(os.path.dirname(os.path.abspath(__file__)), "data")
        legacy = os.path.abspath(os.path.join(outdir, "legacy.sch"))
        with open(legacy, "w") as f:
            f.write("EESchema Schematic File Version 4\nEELAYER 30 0\n")
        file_dialog(gui, "2001", "Open Schematic", legacy, None)
        box = wait_window("^Error$", "the error box")
        time.sleep(1)
        screenshot(shot("8-open-error.png"))
        run("xdotool", "windowfocus", "--sync", box)
        run("xdotool", "key", "--window", box, "Return")
        gui.wait("the error box to close", lambda d: not run("xdotool", "search", "--name", "^Error$").stdout.split())
        if text(gui.dump(), 1008) != text(d, 1008):
            fail("a refused design changed the status line")
        file_dialog(gui, "2001", "Open Schematic", os.path.join(data, "erc_hier.kicad_sch"), None)
        d = gui.wait("the opened design's status line",
                     lambda d: "components," in text(d, 1008) and "Velloquin Demo" not in text(d, 1008))
        time.sleep(1)
        screenshot(shot("9-opened.png"))
        print("open: " + repr(text(d, 1008)))

        close_main_window(app, window, fail)
        print("gui chat test: passed")
    finally:
        if app.poll() is None:
            app.kill()
            app.wait()


if __name__ == "__main__":
    main()
