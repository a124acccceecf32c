"""The scalable icon the icon tool writes beside the PNG ones, which a desktop scales to the size
it shows: rsvg-convert renders it at 128 and 256 px close to the PNG icons of those sizes, each
laid out for its own size (a mean difference below 8 in every channel, opacity included)."""

import os
import subprocess

import pytest
from PIL import Image, ImageChops, ImageStat

from harness import build_path


@pytest.mark.parametrize("size", [128, 256])
def test_scalable_icon_renders_as_the_png(e2e, size):
    app_id = os.environ.get("CHROMAFALL_APP_ID") or pytest.fail("CHROMAFALL_APP_ID is not set")
    icons = build_path("icons", "hicolor")
    svg = icons / "scalable" / "apps" / f"{app_id}.svg"
    assert svg.is_file(), f"no scalable icon at {svg}"
    rendered = e2e.tmp / "svg.png"
    run = subprocess.run(["rsvg-convert", "-w", str(size), "-h", str(size), str(svg), "-o",
                          str(rendered)], capture_output=True, text=True)
    assert run.returncode == 0, f"rsvg-convert cannot render {svg}: {run.stderr}"
    with Image.open(rendered) as svg_picture, \
            Image.open(icons / f"{size}x{size}" / "apps" / f"{app_id}.png") as png:
        a, b = svg_picture.convert("RGBA"), png.convert("RGBA")
        assert a.size == b.size == (size, size), (
            f"expected both icons {size} x {size}, found {a.size} and {b.size}"
        )
        means = ImageStat.Stat(ImageChops.difference(a, b)).mean
    assert all(m < 8 for m in means), (
        f"scalable icon at {size} px: expected mean differences below 8 in R G B A, found "
        + " ".join(f"{m:.2f}" for m in means)
    )
