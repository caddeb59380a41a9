"""A take in a tracking mode, as a person makes it: VidarraCapture with the synthetic camera,
Tracker > Object Contour, DVR > Record, a few seconds, DVR > Stop, File > Exit. The DVT's
positions are then checked against the dark animal in the AVI's frames (decoded with ffmpeg):
positions lie in the tracking space, 1024 x 768 with y upward. Last, VidarraMarkup opens the
take as a new project and its crosshair must sit on the animal in the picture."""
import os
import time

from e2e import StepFailed, open_menu_item
from scenarios.capture import (CONFIG, MAIN, PROGRAM, dvr, exit_from_file_menu, expect_logged,
                               focus_main, screen_rgb, settings_dialog)
import scenarios.markup as markup

WIDTH, HEIGHT = 640, 480  # the synthetic camera's frames


def dark_centre(gray, width, height, below=70, least=200):
    """Centre (x, y from the top) of the dark pixels of a grey frame, or None."""
    sx = sy = n = 0
    for y in range(height):
        row = gray[y * width:(y + 1) * width]
        for x, v in enumerate(row):
            if v < below:
                sx += x
                sy += y
                n += 1
    return (sx / n, sy / n) if n >= least else None


def avi_frames(s, path, every):
    """Every `every`-th frame of the AVI as 8-bit grey bytes, with its number."""
    data = s.ffmpeg("-i", path, "-vf", f"select=not(mod(n\\,{every}))", "-vsync", "0", "-f", "rawvideo",
                    "-pix_fmt", "gray", "-", timeout=60)
    size = WIDTH * HEIGHT
    return [(k * every, data[k * size:(k + 1) * size]) for k in range(len(data) // size)]


def run(s):
    s.env["ZENT_CAMERA"] = "synthetic"
    folder = os.path.join(s.home, "takes")
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(s.home, "Config.txt"), "w", encoding="ascii") as f:
        f.write(CONFIG.replace("Recording Dir=\n", f"Recording Dir={folder}/\n"))
    avi = os.path.join(folder, "001.AVI")
    dvt = os.path.join(folder, "001.DVT")

    def start():
        s.start(PROGRAM)
        s.wait_window(MAIN, timeout=30)
        s.settle(1.0)

    s.step("start with the synthetic camera", start)

    def dvt_on():
        # The factory settings record no DVT: the lab's settings file turns it on.
        settings = os.path.join(s.home, "Tracking.txt")
        settings_dialog(s, ("a", "Return"), "Save Settings As", settings)
        with open(settings, encoding="latin-1") as f:
            text = f.read()
        if "\nOutputDvt=0\n" not in text:
            raise StepFailed("the factory settings do not have the DVT file off")
        with open(settings, "w", encoding="latin-1") as f:
            f.write(text.replace("\nOutputDvt=0\n", "\nOutputDvt=1\n"))
        settings_dialog(s, ("l",), "Load Settings", settings)

    s.step("load settings that record the DVT file", dvt_on)

    def take():
        open_menu_item(s, focus_main(s), "t", 0, None)  # Tracker > Object Contour
        expect_logged(s, "C145", "Tracking switched to Object Contour mode")
        dvr(s, "r")
        time.sleep(4.0)
        s.shot("tracking_take")
        dvr(s, "s")
        time.sleep(1.0)
        for path in (avi, dvt):
            if not os.path.isfile(path):
                raise StepFailed(f"{os.path.basename(path)} was not recorded; {os.listdir(folder)}")

    s.step("a take in Object Contour mode from the DVR menu", take)
    s.step("close from the File menu", lambda: exit_from_file_menu(s), ends=True)

    def positions_on_the_animal():
        with open(dvt, encoding="ascii") as f:
            lines = [line.split(",") for line in f.read().splitlines() if line and line[0] != "/"]
        if len(lines) < 30 or any(len(fields) != 4 for fields in lines):
            raise StepFailed(f"the DVT holds {len(lines)} lines, first {lines[:2]}")
        compared = 0
        for k, gray in avi_frames(s, avi, 10):
            if k >= len(lines):
                break
            x, y = int(lines[k][2]), int(lines[k][3])
            centre = dark_centre(gray, WIDTH, HEIGHT)
            if centre is None or (x, y) == (0, 0):
                continue
            # Tracking space: x to the right, y upward from the bottom of the picture.
            want = (centre[0] * 1024 / WIDTH, (HEIGHT - centre[1]) * 768 / HEIGHT)
            if abs(x - want[0]) > 12 or abs(y - want[1]) > 12:
                raise StepFailed(f"frame {k}: the DVT says ({x}, {y}), the animal is at "
                                 f"({want[0]:.0f}, {want[1]:.0f}) in tracking space")
            compared += 1
        if compared < 5:
            raise StepFailed(f"only {compared} frames could be compared")

    s.step("each DVT position is where the animal is in the AVI frame", positions_on_the_animal)

    s.step("VidarraMarkup draws the take's crosshair on the animal", crosshair_in_markup, s, avi, dvt,
           os.path.join(folder, "take.vkj"), ends=True)


def crosshair_in_markup(s, video, tracking, project):
    """File > New Project on the take's AVI and DVT (as the markup road makes its projects), the
    crosshair checked in the first frame, then File > Exit without saving."""
    markup.start_past_welcome(s)
    markup.new_project(s, video, tracking, project, settle=1.5)
    s.shot("markup_take_crosshair")
    check_crosshair(s)
    markup.exit_unsaved(s)


def check_crosshair(s):
    """The crosshair of "DVT Coord 1" in the video pane (right of the markup's left panes, below
    its toolbars, above the activity pane) sits on the dark animal. Its colour is the marker's:
    the most common bright solid colour there, where the decoded picture has only greys and the
    scattered colours of JPEG."""
    data = screen_rgb(s)
    width, height = s.size
    left, top, bottom = int(width * 0.45), int(height * 0.16), int(height * 0.65)
    counts = {}
    for y in range(top, bottom):
        for x in range(left, width):
            p = (y * width + x) * 3
            r, g, b = data[p], data[p + 1], data[p + 2]
            if max(r, g, b) - min(r, g, b) > 40:
                counts[(r, g, b)] = counts.get((r, g, b), 0) + 1
    colour, n = max(counts.items(), key=lambda kv: kv[1], default=((0, 0, 0), 0))
    if n < 20:
        raise StepFailed(f"no crosshair in the picture (most common colour {colour} x {n})")
    xs, ys = [], []
    for y in range(top, bottom):
        for x in range(left, width):
            p = (y * width + x) * 3
            if tuple(data[p:p + 3]) == colour:
                xs.append(x)
                ys.append(y)
    # The arms are symmetric about the centre, which is left free.
    cx, cy = sum(xs) / len(xs), sum(ys) / len(ys)
    if max(xs) - min(xs) > 80 or max(ys) - min(ys) > 80:
        raise StepFailed(f"the crosshair's colour {colour} spreads over {min(xs)}..{max(xs)} x "
                         f"{min(ys)}..{max(ys)}")
    sx = sy = n = 0
    for y in range(int(cy) - 60, int(cy) + 61):
        for x in range(int(cx) - 60, int(cx) + 61):
            if left <= x < width and top <= y < bottom:
                p = (y * width + x) * 3
                if max(data[p], data[p + 1], data[p + 2]) < 60:
                    sx += x
                    sy += y
                    n += 1
    if n < 150:
        raise StepFailed(f"no animal around the crosshair at ({cx:.0f}, {cy:.0f}): {n} dark pixels")
    if abs(sx / n - cx) > 8 or abs(sy / n - cy) > 8:
        raise StepFailed(f"the crosshair at ({cx:.0f}, {cy:.0f}) is off the animal at "
                         f"({sx / n:.0f}, {sy / n:.0f})")
