"""VidarraCapture's layouts as a person meets them across starts: Shrink, exit and start again
(the small window with its small icons), Expand after that restart (Properties and Arena at
their usual widths), and Load Layout From File with a damaged file (C913, then the default
layout with the video at its usual width)."""
import os

from e2e import StepFailed, open_menu_item

from scenarios.capture import (CATEGORY_SHADE, MAIN, PROGRAM, columns_of, exit_from_file_menu, expect_logged,
                     focus_main, pixels_of, screen_rgb, window_opened_by, write_config)


def grid_widths(s):
    """Widths of the shaded category rows on the screen, left to right: the settings grid's,
    then the arena grid's."""
    rows = columns_of(pixels_of(s, screen_rgb(s), CATEGORY_SHADE), gap=2)
    return [right - left + 1 for left, right, _, _ in rows]


def run(s):
    s.env["ZENT_CAMERA"] = "synthetic"
    write_config(s)
    normal = {}

    def start():
        s.start(PROGRAM)
        s.wait_window(MAIN, timeout=30)
        s.settle(1.0)

    s.step("start with the synthetic camera", start)

    def shrink_and_exit():
        main = focus_main(s)
        normal["geometry"] = s.geometry(main)
        s.key(main, "alt+s")
        expect_logged(s, "C165", "Capture window size reduced by Shrink button")
        s.settle(0.5)
        exit_from_file_menu(s)

    s.step("Shrink, then exit", shrink_and_exit)

    def restart_shrunk():
        # The capture log of the first run is kept aside, so the next start writes a new one.
        start()
        x, y, w, h = s.geometry(s.wait_window(MAIN))
        s.shot("restart_after_shrink")
        if (w, h) != (445, 460):
            raise StepFailed(f"the shrunk window came back at {(x, y, w, h)}")

    s.step("start again: the shrunk window with small icons", restart_shrunk)

    def expand():
        s.key(focus_main(s), "alt+e")
        s.settle(1.0)
        s.shot("expanded_after_restart")
        geometry = s.geometry(s.wait_window(MAIN))
        if geometry[2:] != normal["geometry"][2:]:
            raise StepFailed(f"expanded to {geometry}, the normal window was {normal['geometry']}")
        widths = grid_widths(s)
        if len(widths) < 2 or widths[0] < 200 or widths[1] < 160:
            raise StepFailed(f"Properties and Arena are squeezed after Expand: grid rows {widths} wide")

    s.step("Expand after the restart: Properties and Arena at their widths", expand)

    def broken_layout_file():
        path = os.path.join(s.home, "Broken Layout.xml")
        with open(path, "w", encoding="ascii") as f:
            f.write("<Settings><DockingPane><Pane")
        reset_widths = grid_widths(s)
        d = window_opened_by(s, lambda: open_menu_item(s, focus_main(s), "w", -2, 3), "Load Layout From File")
        s.settle(0.5)
        before = s.windows()
        s.type(d, path)
        s.key(d, "Return")
        box = s.wait_new_window(before, timeout=10)
        if box is None:
            raise StepFailed(f"no C913 box came; open: {s.titles()}")
        s.settle(0.5)
        s.shot("broken_layout_box")
        s.key(box, "Return")
        s.wait_gone(box)
        focus_main(s)
        s.settle(0.5)
        s.shot("broken_layout_fallback")
        s.alive("after the damaged layout file")
        widths = grid_widths(s)
        if len(widths) < 2 or any(abs(a - b) > 10 for a, b in zip(widths, reset_widths[:2])):
            raise StepFailed(f"the fallback layout's grids are {widths} wide, the usual ones {reset_widths}")

    s.step("a damaged layout file: C913, then the default layout", broken_layout_file)
    s.step("close from the File menu", exit_from_file_menu, s, ends=True)
