#!/usr/bin/env python3
"""GUI smoke test of the Windows build under Wine, run inside an X server (test.sh runs it
under xvfb-run).

    gui_smoke.py RUNNER PREFIX EXE OUTDIR

Starts `EXE sample` through the Wine runner, finds the main window by its title, takes a
screenshot, clicks the end of a wire of the sample (a pin: pins are hit first) and checks that
the highlight colour appears, zooms with the wheel, closes the window with Alt+F4 and checks the
exit code. Screenshots go to OUTDIR (1-sample.png, 2-clicked.png, 3-zoomed.png). Exits 1 with a
message on any failure.

Where to click is found without knowing the window layout: the SVG export of the sample (same
view bounds as the canvas) gives the wires' extent and one wire end in its own pixels, and the
screenshot gives the wires' extent on screen; the two extents give the mapping.
"""
import os
import re
import subprocess
import sys
import time

BACKGROUND = (12, 14, 17)   # the dark palette's background as the renderer fills it
WIRE = (0, 191, 89)         # the dark palette's wire colour
WIRE_SVG = "#00bf59"
HIGHLIGHT = (255, 204, 0)   # the dark palette's highlight colour


def fail(msg):
    print("gui smoke test: FAILED: " + msg, file=sys.stderr)
    sys.exit(1)


def run(*args, **kw):
    return subprocess.run(list(args), capture_output=True, text=True, **kw)


def screenshot(path):
    if run("import", "-window", "root", path).returncode != 0:
        fail("import could not take a screenshot")
    size = run("identify", "-format", "%w %h", path).stdout.split()
    raw = subprocess.run(["convert", path, "-depth", "8", "rgb:-"], capture_output=True).stdout
    return int(size[0]), int(size[1]), raw


def close(c, ref, tol):
    return all(abs(a - b) <= tol for a, b in zip(c, ref))


def scan(img, box, ref, tol):
    """Bounding box (x0, y0, x1, y1) and count of pixels within tol of ref inside box."""
    w, _, raw = img
    x0, y0, x1, y1 = box
    n, bx0, by0, bx1, by1 = 0, 10**9, 10**9, -1, -1
    for y in range(y0, y1):
        row = raw[(y * w + x0) * 3:(y * w + x1) * 3]
        for i in range(0, len(row), 3):
            if close(row[i:i + 3], ref, tol):
                x = x0 + i // 3
                n += 1
                bx0, by0, bx1, by1 = min(bx0, x), min(by0, y), max(bx1, x), max(by1, y)
    return (bx0, by0, bx1, by1), n


def canvas_box(img):
    """The canvas: the bounding box of the background colour, found on a coarse grid first."""
    w, h, _ = img
    (x0, y0, x1, y1), n = scan_grid(img, BACKGROUND)
    if n == 0:
        return None
    return (x0, y0, x1 + 1, y1 + 1)


def scan_grid(img, ref):
    w, h, raw = img
    n, bx0, by0, bx1, by1 = 0, 10**9, 10**9, -1, -1
    for y in range(0, h, 2):
        for x in range(0, w, 2):
            i = (y * w + x) * 3
            if raw[i:i + 3] == bytes(ref):
                n += 1
                bx0, by0, bx1, by1 = min(bx0, x), min(by0, y), max(bx1, x), max(by1, y)
    return (bx0, by0, bx1, by1), n


def main_window(app, fail):
    """The id of the program's main window, once it is shown (within 60 s)."""
    deadline = time.time() + 60
    while time.time() < deadline:
        if app.poll() is not None:
            fail("the program ended before showing a window: " + app.stderr.read())
        found = run("xdotool", "search", "--name", "^Velloquin Studio$").stdout.split()
        if found:
            return found[0]
        time.sleep(0.5)
    fail("no window named 'Velloquin Studio' within 60 s")


def close_main_window(app, window, fail):
    """Alt+F4 on the main window; the program must end with exit code 0 within 20 s."""
    run("xdotool", "windowfocus", "--sync", window)
    run("xdotool", "key", "--window", window, "alt+F4")
    try:
        code = app.wait(timeout=20)
    except subprocess.TimeoutExpired:
        fail("the window did not close on Alt+F4 within 20 s")
    if code != 0:
        fail(f"exit code {code} after closing: {app.stderr.read()}")


def main():
    if len(sys.argv) != 5:
        fail("usage: gui_smoke.py RUNNER PREFIX EXE OUTDIR")
    runner, prefix, exe, outdir = sys.argv[1:]
    os.makedirs(outdir, exist_ok=True)
    env = dict(os.environ, VELLOQUIN_SETTINGS=os.path.join(outdir, "no-settings.json"))
    svg_path = os.path.join(outdir, "sample.svg")
    r = run(runner, prefix, exe, "--svg", "sample", svg_path, env=env)
    if r.returncode != 0:
        fail("--svg sample: " + r.stderr)
    svg = open(svg_path, encoding="utf-8").read()
    lines = [tuple(float(v) for v in m.groups()) for m in re.finditer(
        r'<line x1="([-\d.]+)" y1="([-\d.]+)" x2="([-\d.]+)" y2="([-\d.]+)" stroke="' + WIRE_SVG, svg)]
    if not lines:
        fail("no wires in the sample's SVG")
    sx0 = min(min(l[0], l[2]) for l in lines)
    sx1 = max(max(l[0], l[2]) for l in lines)
    sy0 = min(min(l[1], l[3]) for l in lines)
    sy1 = max(max(l[1], l[3]) for l in lines)

    app = subprocess.Popen([runner, prefix, exe, "sample"], env=env, stdout=subprocess.PIPE,
                           stderr=subprocess.PIPE, text=True)
    try:
        window = main_window(app, fail)

        # Wait for the sheet to be painted.
        box = None
        deadline = time.time() + 30
        while time.time() < deadline:
            img = screenshot(os.path.join(outdir, "1-sample.png"))
            box = canvas_box(img)
            if box and scan(img, box, WIRE, 40)[1] > 100:
                break
            time.sleep(0.5)
        else:
            fail("the canvas shows no sheet (see 1-sample.png)")
        (wx0, wy0, wx1, wy1), wires = scan(img, box, WIRE, 40)
        lit_before = scan(img, box, HIGHLIGHT, 40)[1]
        print(f"window {window}; canvas {box}; wire pixels {wires}, extent {(wx0, wy0, wx1, wy1)}")

        # One wire end, mapped from SVG pixels to the screen by the two wire extents.
        ex, ey = lines[0][0], lines[0][1]
        x = round(wx0 + (ex - sx0) / (sx1 - sx0) * (wx1 - wx0))
        y = round(wy0 + (ey - sy0) / (sy1 - sy0) * (wy1 - wy0))
        run("xdotool", "mousemove", str(x), str(y), "click", "1")
        time.sleep(1.5)
        img2 = screenshot(os.path.join(outdir, "2-clicked.png"))
        (hx0, hy0, hx1, hy1), lit_after = scan(img2, box, HIGHLIGHT, 40)
        print(f"clicked ({x}, {y}): highlight pixels {lit_before} before, {lit_after} after")
        if lit_after < lit_before + 50:
            fail("the click did not highlight a net (see 2-clicked.png)")

        # Three notches of the wheel up at the canvas centre: the highlighted net grows on screen.
        cx, cy = (box[0] + box[2]) // 2, (box[1] + box[3]) // 2
        run("xdotool", "mousemove", str(cx), str(cy), "click", "4", "click", "4", "click", "4")
        time.sleep(1.5)
        img3 = screenshot(os.path.join(outdir, "3-zoomed.png"))
        (zx0, zy0, zx1, zy1), lit_zoomed = scan(img3, box, HIGHLIGHT, 40)
        print(f"zoomed: highlight extent {(hx0, hy0, hx1, hy1)} became {(zx0, zy0, zx1, zy1)}")
        if lit_zoomed == 0 or zy1 - zy0 <= (hy1 - hy0) * 1.3:
            fail("the wheel did not zoom (see 3-zoomed.png)")

        close_main_window(app, window, fail)
        print("gui smoke test: passed")
    finally:
        if app.poll() is None:
            app.kill()
            app.wait()


if __name__ == "__main__":
    main()
