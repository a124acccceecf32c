"""The Windows game as a player gets it, under Wine on an 800x600 screen (Allegro's windowed
DirectX driver wants a desktop larger than its window).

The zip: one folder, the program's version resource, the title screen, a game whose piece lands,
Escape back to the title and out, the close request and Alt+F4 on the title and in a game, the
end of the session; a damaged, a missing and a directory ku32.dat and a path too long, each shown
in a box that fits the screen, exit code 1; no copy of the datafile on disk however a start is
cut short; a window destroyed by another X client.

The setup: a wizard with the version in its title, a licence page that goes on with Next, a last
page that offers to start the game, and a Cancel that asks; silent for the current user (no
administrator rights asked, the user's folders and HKCU) and for everyone (Program Files, HKLM);
installed again in its folder and into another, leaving one copy, one entry and none of the
folders the earlier one made; one kind over the other, leaving one copy and one entry; a folder
that cannot take the game refused before anything changes; nothing touched while the game runs,
silent or in the wizard; the uninstaller's own version resource; the silent uninstall, which
returns once nothing is left.

And Allegro's drawing with pixels above 4 GB (tools/windows/high_memory.c), which our patch mends
for 64-bit Windows.
"""

import os
import re
import signal
import time

import pytest
from PIL import Image

from conftest import windows_path
from harness import TITLE_GREEN, near, wait_until

UNINSTALL_KEY = r"Software\Microsoft\Windows\CurrentVersion\Uninstall\Chromafall"
FILES = ["chromafall.exe", "ku32.dat", "README.txt", "LICENSE.txt"]
PUBLISHER = "The Chromafall developers"
# What a setup or an uninstall that changed nothing returns (README.txt names them).
EXIT_RUNNING, EXIT_BAD_FOLDER = 3, 5


def art(wine, name):
    """The picture the art tool drew for obj_NAME."""
    header = (wine.native / "include" / "data" / "objects.h").read_text()
    m = re.search(rf"constexpr int obj_{name} = (\d+);", header)
    assert m, f"no object obj_{name} in objects.h"
    with Image.open(wine.native / "art" / f"obj{int(m.group(1)):02d}.bmp") as picture:
        return picture.convert("RGB")


def check_exit(game, code, line, what):
    """The program's end: the exit code, and stderr the one line (ended by LF or CR LF), or
    nothing."""
    game.check_exit(code, re.compile(re.escape(line) + "\r?") if line else "", 20, what)


# ---- Allegro and the zip --------------------------------------------------------------------


def test_allegro_draws_above_4_gb(wine):
    code, out, err = wine.run(wine.helpers / "high_memory.exe", timeout=60)
    assert code == 0, f"drawing with pixels above 4 GB: exit code {code}: {out} {err}"


def test_zip_holds_one_folder(wine):
    tops = {name.split("/")[0] for name in wine.names}
    loose = [name for name in wine.names if "/" not in name]
    assert tops == {f"Chromafall-{wine.version}"} and not loose, (
        f"the zip's top level is {sorted(tops)} (loose files {loose}), not the one folder "
        f"Chromafall-{wine.version}"
    )
    missing = [f for f in FILES if not (wine.game_folder / f).is_file()]
    assert not missing, f"the zip lacks {missing}"


def version_fields(wine, path):
    code, fields, out = wine.probe("version", path)
    assert code == 0, f"no version resource in {path}: {out}"
    return fields


def check_fields(what, fields, want):
    wrong = {k: fields.get(k) for k, v in want.items() if fields.get(k) != v}
    assert not wrong, f"{what}: expected {want}, found {wrong} (all: {fields})"


def test_version_resource(wine):
    copyright = next(line for line in (wine.game_folder / "LICENSE.txt").read_text().splitlines()
                     if line.startswith("Copyright "))
    v = wine.version
    check_fields("the program's version resource",
                 version_fields(wine, windows_path(wine.game_folder / "chromafall.exe")),
                 {"ProductName": "Chromafall", "FileDescription": "Chromafall",
                  "CompanyName": PUBLISHER, "ProductVersion": v, "FileVersion": v, "FixedFileVersion": f"{v}.0",
                  "FixedProductVersion": f"{v}.0", "LegalCopyright": copyright.strip(),
                  "OriginalFilename": "chromafall.exe"})


# ---- Playing --------------------------------------------------------------------------------


def block_at(blocks, shot, x, y):
    """Whether some block image stands with its corner at (x, y)."""
    a, b = shot.pixel(x + 16, y + 16), shot.pixel(x + 20, y + 24)
    return any(near(a, pa, 10) and near(b, pb, 10) for pa, pb in blocks)


def test_title_a_game_and_escape(wine, win):
    game = wine.start_game(win)
    game.wait_window(30)
    title = game.wait_title(30)
    for point in [(600, 400), (320, 300), (2, 470), (630, 2), (60, 200)]:
        title.check_colour(point, TITLE_GREEN, 8, "the title's background")
    title.check_art(art(wine, "block_1"), (5, 5), [(16, 16), (0, 0), (31, 31), (8, 24),
                                                   (24, 8), (10, 20)], 8, "the red gem")

    pictures = [art(wine, f"block_{c}") for c in (1, 2, 3, 4)]
    blocks = [(p.getpixel((16, 16)), p.getpixel((20, 24))) for p in pictures]
    game.start_a_game()
    # The piece enters column 7 from the top; the bottom of the column is empty until it lands.
    assert not block_at(blocks, game.shot(), 224, 416), (
        "a block at the bottom of column 7 before the piece could land")
    game.key_down("Down")
    try:
        wait_until(lambda: block_at(blocks, game.shot(), 224, 416), 10,
                   "block at the bottom of column 7 with Down held", found=game.describe)
    finally:
        game.key_up("Down")
    game.key("Escape")
    wait_until(game.on_title, 10, "title screen after Escape in a game", found=game.describe)
    game.key("Escape")
    check_exit(game, 0, "", "Escape on the title screen")


def close_request(game):
    game.close()


def alt_f4(game):
    # Windows handles Alt+F4 itself, for the window that has the keyboard: the pointer over the
    # game's window gives it the keyboard, which Wine then makes the foreground window.
    game.pointer_over()
    wine = game.harness.wine
    wait_until(lambda: wine.probe("foreground")[1].get("Title") == "Chromafall", 20,
               "game's window in the foreground", found=lambda: wine.probe("foreground")[2])
    game.key("Alt_L", "F4")


@pytest.mark.parametrize("how", [close_request, alt_f4], ids=["close request", "Alt+F4"])
@pytest.mark.parametrize("where", ["title", "game"])
def test_closing_ends_the_program(wine, win, how, where):
    win.wine = wine
    game = wine.start_game(win)
    game.wait_title(30)
    if where == "game":
        game.start_a_game()
    how(game)
    check_exit(game, 0, "", f"{how.__name__} on the {where}")


def test_end_of_session_in_a_game(wine, win):
    game = wine.start_game(win)
    game.wait_title(30)
    game.start_a_game()
    code, out, err = wine.run(wine.helpers / "end_session.exe", "Chromafall")
    assert out.strip() == "may end", f"the query to end the session got {out!r} {err!r}"
    check_exit(game, 0, "", "the end of the session in a game")


def test_window_destroyed_by_another_client(wine, win):
    """Another X client destroys one copy's window: that copy ends with one line and exit code
    1, and the other plays on and closes as ever; no process is left."""
    first = wine.start_game(win)
    first.wait_title(30)
    second = wine.start_game(win, folder=wine.copy_game("second copy"))
    wait_until(lambda: len([w for w, n in wine.server.windows() if n == "Chromafall"
                            and wine.server.map_state(w) == "viewable"]) >= 2, 30,
               "second Chromafall window", found=wine.server.describe_windows)
    victim = first.window
    other = next(w for w, n in wine.server.windows()
                 if n == "Chromafall" and w.id != victim.id and
                 wine.server.map_state(w) == "viewable")
    victim.destroy()
    wine.server.conn.sync()
    line = "chromafall: the game's window was destroyed by another program"
    text, _, _ = wine.read_box()
    assert text == line, f"the box says {text!r}, expected {line!r}"
    check_exit(first, 1, line, "the copy whose window was destroyed")
    second.window = other
    second.wait_title(30)
    second.close()
    check_exit(second, 0, "", "the other copy, closed")


# ---- What cannot be used --------------------------------------------------------------------


def damaged(where, wine):
    (where / "ku32.dat").write_bytes((wine.game_folder / "ku32.dat").read_bytes()[:20000])


def missing(where, wine):
    pass


def directory(where, wine):
    (where / "ku32.dat").mkdir()


# What the player reads first, as README.txt's table of boxes says it.
FRESH = ("extract the whole zip into a folder and start the game from there, or run the setup "
         "again")
MISSING = f"ku32.dat is missing beside chromafall.exe: {FRESH}"
DAMAGED = f"ku32.dat beside chromafall.exe is damaged: take a fresh copy: {FRESH}"
TAKEN = ("something else has taken the name ku32.dat beside chromafall.exe: move it away, then "
         f"{FRESH}")
TOO_DEEP = "the game's folder lies too deep: move it higher up, say to C:\\Games"
IN_ZIP = ("chromafall.exe was started from inside its zip: extract the zip first (in Explorer: "
          "right-click it, Extract All), then start chromafall.exe in the folder it makes")

BAD = [(damaged, DAMAGED, "truncated in object 0"),
       (missing, MISSING, "cannot open: No such file or directory"),
       (directory, TAKEN, "is a directory, not a regular file")]


def check_box(text, advice, path, problem):
    """The box says the advice first, then the path, shortened in its middle where it would
    not fit, and the problem."""
    line = f"chromafall: {advice} ({path}: {problem})"
    if text == line:
        return
    start, end = f"chromafall: {advice} (", f": {problem})"
    assert text.startswith(start) and text.endswith(end), (
        f"the box says {text!r}, expected {line!r}")
    head, ellipsis, tail = text[len(start):-len(end)].partition("\u2026")
    assert ellipsis and path.startswith(head) and path.endswith(tail), (
        f"the box says {text!r}: not the line {line!r} with its path shortened in its middle")


@pytest.mark.parametrize("setup, advice, problem", BAD, ids=[c[0].__name__ for c in BAD])
def test_bad_datafile_is_named_in_a_box(wine, win, setup, advice, problem):
    where = wine.copy_game(setup.__name__, datafile=False)
    setup(where, wine)
    path = windows_path(where / "ku32.dat")
    game = wine.start_game(win, folder=where)
    text, _, _ = wine.read_box()
    check_box(text, advice, path, problem)
    check_exit(game, 1, f"chromafall: {advice} ({path}: {problem})",
               f"{setup.__name__}: after the box")


def test_readme_says_what_the_boxes_and_the_setup_say(wine):
    """README.txt's table of boxes quotes the advice each box starts with, and its list of
    exit codes names those of a silent setup that changed nothing."""
    readme = " ".join((wine.game_folder / "README.txt").read_text().split())
    missing = [a for a in (MISSING, DAMAGED, TAKEN, TOO_DEEP, IN_ZIP) if f'"{a}"' not in readme]
    assert not missing, f"README.txt's table lacks {missing}"
    for code, what in [(EXIT_RUNNING, "the game is running: nothing changed"),
                       (EXIT_BAD_FOLDER, "the folder given with /D= cannot take the game")]:
        assert f" {code} {what}" in readme, f"README.txt gives no exit code {code}: {what}"


def long_chain(wine, units):
    """Folders under the unpacked game whose ku32.dat has a path of `units` UTF-16 units as
    Windows names it (Z:\\...), in letters of three scripts (one unit each, two or three bytes
    in UTF-8)."""
    base = windows_path(wine.game_folder)
    left = units - len(base) - 1 - len("ku32.dat")
    part, names = "Ørsted-Ключ-游戏-", []
    while left > 0:
        size = 60 if left > 80 else left - 1
        name = (part * (size // len(part) + 1))[:size]
        names.append(name)
        left -= size + 1
    where = wine.game_folder.joinpath(*names)
    assert len(windows_path(where / "ku32.dat")) == units
    return where


def test_deep_folder_is_found(wine, win):
    where = long_chain(wine, 250)
    where.mkdir(parents=True)
    for f in ("chromafall.exe", "ku32.dat"):
        (where / f).write_bytes((wine.game_folder / f).read_bytes())
    game = wine.start_game(win, folder=where)
    game.wait_title(30)
    game.key("Escape")
    check_exit(game, 0, "", "a path of 250 characters, Escape on the title screen")


def test_path_too_long_fits_the_screen(wine, win):
    """The box shortens the long path in its middle so that it fits the screen; stderr has the
    whole line."""
    where = long_chain(wine, 260)
    where.mkdir(parents=True)
    (where / "chromafall.exe").write_bytes((wine.game_folder / "chromafall.exe").read_bytes())
    path = windows_path(where / "ku32.dat")
    problem = "path longer than 259 characters"
    line = f"chromafall: {TOO_DEEP} ({path}: {problem})"
    game = wine.start_game(win, folder=where)
    text, (w, h), (sw, sh) = wine.read_box()
    check_box(text, TOO_DEEP, path, problem)
    assert len(text) < len(line), f"the box says {text!r}: its path is not shortened"
    check_exit(game, 1, line, "a path of 260 characters: after the box")


def spaced_chain(wine, units):
    """Folders under the unpacked game whose ku32.dat has a path of `units` characters as
    Windows names it, in names of words and spaces."""
    base = windows_path(wine.game_folder)
    left = units - len(base) - 1 - len("ku32.dat")
    part, names = "My Saved Games and More ", []
    while left > 0:
        size = 120 if left > 140 else left - 1
        names.append((part * (size // len(part) + 1))[:size].strip().ljust(size, "x"))
        left -= size + 1
    where = wine.game_folder.joinpath(*names)
    assert len(windows_path(where / "ku32.dat")) == units
    return where


def long_spaced_folder(wine):
    """A folder whose ku32.dat has a path of 2,400 characters with spaces, as Windows names
    it."""
    where = spaced_chain(wine, 2400)
    return where, windows_path(where)


def zip_folder(wine):
    """The game as Explorer runs it out of its zip: in a folder Temp1_<zip's name> of the
    temporary folder."""
    folder = (f"{user_folder(wine)}\\AppData\\Local\\Temp\\Temp1_{wine.zip.name}\\"
              f"Chromafall-{wine.version}")
    return wine.unix_path(folder), folder


# The boxes a player may meet at their longest, on the smallest screen players have: each
# fits with its reason, and a picture of it is kept.
FITS = [("long path with spaces", long_spaced_folder, TOO_DEEP,
         "path longer than 259 characters"),
        ("started from inside the zip", zip_folder, IN_ZIP,
         "cannot open: No such file or directory")]


@pytest.mark.parametrize("case, where, advice, problem", FITS, ids=[c[0] for c in FITS])
def test_box_fits_1024x768(wine_1024, win_1024, case, where, advice, problem):
    """chromafall.exe alone in the folder, started by its full name from the unpacked game's
    folder (Wine starts no program in a folder as deep as the longest)."""
    folder, name = where(wine_1024)
    folder.mkdir(parents=True)
    (folder / "chromafall.exe").write_bytes(
        (wine_1024.game_folder / "chromafall.exe").read_bytes())
    path = f"{name}\\ku32.dat"
    game = wine_1024.start_game(win_1024, program=f"{name}\\chromafall.exe")
    text, (w, h), (sw, sh) = wine_1024.read_box(leave=True)
    shot = wine_1024.server.shot(name=f"box, {case}")
    win_1024.keep(shot)
    if os.environ.get("CHROMAFALL_WINE_SHOTS"):  # a folder for whoever wants to look at it
        shot.save(os.environ["CHROMAFALL_WINE_SHOTS"])
    assert (sw, sh) == (1024, 768), f"the screen is {sw}x{sh}"
    check_box(text, advice, path, problem)
    wine_1024.read_box()
    check_exit(game, 1, f"chromafall: {advice} ({path}: {problem})", "after the box")


# ---- No copy of the datafile ----------------------------------------------------------------


def datafile_copies(wine):
    return sorted(str(p) for t in wine.temp_folders() for p in t.rglob("chromafall*.dat"))


def test_no_datafile_copy_however_a_start_ends(wine, win):
    """Eight starts killed at random moments, then one played to its title: no chromafall*.dat
    in a temporary folder at any time."""
    moments = [win.rng.uniform(0.0, 3.0) for _ in range(8)]
    print("killed after " + ", ".join(f"{m:.2f} s" for m in moments))
    for moment in moments:
        game = wine.start_game(win)
        time.sleep(moment)  # the random moment itself is what is tested
        assert not datafile_copies(wine), f"a copy during a start: {datafile_copies(wine)}"
        game.signal(signal.SIGKILL)
        game.stop()
        assert not datafile_copies(wine), (
            f"a start killed after {moment:.2f} s left {datafile_copies(wine)}")
    game = wine.start_game(win)
    game.wait_title(30)
    assert not datafile_copies(wine), f"a copy while the game runs: {datafile_copies(wine)}"
    game.key("Escape")
    check_exit(game, 0, "", "Escape on the title screen")


# ---- The setup ------------------------------------------------------------------------------


def drive_files(wine):
    """Every file and folder on C: but the temporary ones."""
    drive = wine.prefix / "drive_c"
    temps = {str(t) for t in wine.temp_folders()}
    found = []
    for top, folders, files in os.walk(drive):
        folders[:] = [f for f in folders if os.path.join(top, f) not in temps]
        found += [os.path.relpath(os.path.join(top, n), drive) for n in folders + files]
    return sorted(found)


def entry(wine, root):
    code, fields, _ = wine.probe("registry", f"{root}\\{UNINSTALL_KEY}")
    return fields if code == 0 else None


def run_setup(wine, arguments, want=0):
    code, out, err = wine.run(wine.helpers / "probe.exe", "run", windows_path(wine.setup),
                              arguments, timeout=180)
    assert code == want, f"setup {arguments}: exit code {code}, expected {want}: {out} {err}"


def run_uninstall(wine, folder, root, mode, want=0):
    """The silent uninstall as its entry starts it, waited for as README.txt says: the
    program, which starts a copy of itself and ends, and that copy. In place (_?=), as a script
    may run it, it ends with its own exit code, `want`."""
    quiet = entry(wine, root)["QuietUninstallString"]
    assert quiet == f'"{folder}\\uninstall.exe" {mode} /S', f"QuietUninstallString {quiet!r}"
    code, out, err = wine.run(wine.helpers / "probe.exe", "run-all",
                              f"{folder}\\uninstall.exe", f"{mode} /S")
    assert code == 0, f"the uninstall: exit code {code}: {out} {err}"
    if want:
        code, out, err = wine.run(wine.helpers / "probe.exe", "run",
                                  f"{folder}\\uninstall.exe", f"{mode} /S _?={folder}")
        assert code == want, f"the uninstall in place: exit code {code}, expected {want}: {err}"


def uninstall(wine, folder, root, mode):
    """The silent uninstall from its entry: once it returns, nothing of the install is left."""
    run_uninstall(wine, folder, root, mode)
    left = sorted(p.name for p in wine.unix_path(folder).glob("*"))
    assert not wine.unix_path(folder).exists() and entry(wine, root) is None, (
        f"the uninstall of {folder} returned, leaving {left} and the entry {entry(wine, root)}")
    # The uninstaller cannot take away the folder its copy runs from; each run takes away the
    # empty ones that earlier runs left.
    copies = [p for t in wine.temp_folders() for p in t.glob("~nsu*.tmp")]
    assert len(copies) <= 1, f"the uninstaller's folders pile up: {copies}"


def installed_files(wine, folder):
    where = wine.unix_path(folder)
    missing = [f for f in FILES + ["uninstall.exe"] if not (where / f).is_file()]
    assert not missing, f"{folder} lacks {missing}"
    for f in ("chromafall.exe", "ku32.dat"):
        assert (where / f).read_bytes() == (wine.game_folder / f).read_bytes(), (
            f"{folder}\\{f} is not the zip's")


def check_entry(wine, root, folder, mode):
    fields = entry(wine, root)
    assert fields is not None, f"no uninstall entry under {root}"
    v = wine.version
    check_fields(f"the uninstall entry under {root}", fields, {
        "DisplayName": "Chromafall", "DisplayVersion": v, "Publisher": PUBLISHER,
        "DisplayIcon": f"{folder}\\chromafall.exe,0", "InstallLocation": folder,
        "UninstallString": f'"{folder}\\uninstall.exe" {mode}'})
    files_kb = sum((wine.unix_path(folder) / f).stat().st_size
                   for f in FILES + ["uninstall.exe"]) // 1024
    size_kb = int(fields.get("EstimatedSize", "0"))
    assert files_kb <= size_kb <= files_kb + 1, (
        f"EstimatedSize {size_kb} KiB for {files_kb} KiB of files")


def check_shortcut(wine, link, folder):
    code, fields, out = wine.probe("shortcut", link)
    assert code == 0, f"no shortcut {link}: {out}"
    check_fields(f"the shortcut {link}", fields, {
        "Target": f"{folder}\\chromafall.exe", "WorkingDirectory": folder,
        "Icon": f"{folder}\\chromafall.exe,0"})
    return fields


def user_folder(wine):
    users = [p for p in (wine.prefix / "drive_c" / "users").iterdir()
             if p.name not in ("Public", "public") and p.is_dir() and not p.is_symlink()]
    assert len(users) == 1, f"users in the prefix: {users}"
    return f"C:\\users\\{users[0].name}"


def test_setup_asks_for_no_administrator_rights(wine):
    code, _, out = wine.probe("manifest", windows_path(wine.setup))
    assert code == 0, f"the setup has no manifest: {out}"
    levels = re.findall(r'requestedExecutionLevel level="(\w+)"', out)
    assert levels == ["asInvoker"], f"the setup's manifest asks for {levels}: {out}"


def test_uninstaller_version_resource(wine):
    """Installed for the current user, the uninstaller names itself; then the silent
    uninstall takes everything away."""
    folder = "C:\\Uninstaller check"
    run_setup(wine, f"/S /CurrentUser /D={folder}")
    v = wine.version
    check_fields("the uninstaller's version resource",
                 version_fields(wine, f"{folder}\\uninstall.exe"),
                 {"FileDescription": f"Chromafall {v} uninstaller",
                  "OriginalFilename": "uninstall.exe", "ProductName": "Chromafall",
                  "CompanyName": PUBLISHER,
                  "FileVersion": v, "FixedFileVersion": f"{v}.0"})
    uninstall(wine, folder, "HKCU", "/CurrentUser")


def test_silent_setup_for_the_current_user(wine, win):
    before = drive_files(wine)
    home = user_folder(wine)
    folder = f"{home}\\AppData\\Local\\Programs\\Chromafall"
    run_setup(wine, "/S /CurrentUser")
    installed_files(wine, folder)
    check_entry(wine, "HKCU", folder, "/CurrentUser")
    assert entry(wine, "HKLM") is None, f"an entry under HKLM too: {entry(wine, 'HKLM')}"
    menu = f"{home}\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs"
    fields = check_shortcut(wine, f"{menu}\\Chromafall.lnk", folder)
    # The game, started as its shortcut starts it.
    game = wine.start_game(win, folder=wine.unix_path(fields["WorkingDirectory"]),
                           program=fields["Target"])
    game.wait_title(30)
    game.key("Escape")
    check_exit(game, 0, "", "the installed game, Escape on the title screen")
    uninstall(wine, folder, "HKCU", "/CurrentUser")
    assert not (wine.unix_path(menu) / "Chromafall.lnk").exists(), "the shortcut is left"
    assert drive_files(wine) == before, (
        f"the setup and uninstall changed C:: "
        f"{sorted(set(drive_files(wine)) ^ set(before))[:20]}")


def test_silent_setup_for_everyone_in_a_named_folder(wine):
    """Into a folder with a space and letters of three scripts, with a desktop shortcut."""
    before = drive_files(wine)
    folder = "C:\\Spiele Ørsted Ключ 游戏\\Chromafall"
    run_setup(wine, f"/S /AllUsers /DesktopShortcut /D={folder}")
    installed_files(wine, folder)
    check_entry(wine, "HKLM", folder, "/AllUsers")
    assert entry(wine, "HKCU") is None, f"an entry under HKCU too: {entry(wine, 'HKCU')}"
    menu = "C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs"
    check_shortcut(wine, f"{menu}\\Chromafall.lnk", folder)
    check_shortcut(wine, "C:\\users\\Public\\Desktop\\Chromafall.lnk", folder)
    uninstall(wine, folder, "HKLM", "/AllUsers")
    assert drive_files(wine) == before, (
        f"the setup and uninstall changed C:: "
        f"{sorted(set(drive_files(wine)) ^ set(before))[:20]}")


def test_setup_again_replaces_the_earlier_install(wine):
    """Into C:\\GamesA twice (over itself), then into C:\\GamesB: one copy, one entry, and
    nothing left of the first once the last is uninstalled."""
    before = drive_files(wine)
    run_setup(wine, "/S /AllUsers /D=C:\\GamesA")
    (wine.unix_path("C:\\GamesA") / "mine.txt").write_text("the player's own\n")
    run_setup(wine, "/S /AllUsers /D=C:\\GamesA")
    installed_files(wine, "C:\\GamesA")
    check_entry(wine, "HKLM", "C:\\GamesA", "/AllUsers")
    # A quoted folder, which NSIS itself leaves aside, is taken too.
    run_setup(wine, '/S /AllUsers /D="C:\\GamesB"')
    games_a = wine.unix_path("C:\\GamesA")
    left = sorted(p.name for p in games_a.iterdir()) if games_a.exists() else []
    assert left == ["mine.txt"], f"C:\\GamesA holds {left}, expected only the player's file"
    installed_files(wine, "C:\\GamesB")
    check_entry(wine, "HKLM", "C:\\GamesB", "/AllUsers")
    assert entry(wine, "HKCU") is None, f"an entry under HKCU: {entry(wine, 'HKCU')}"
    check_shortcut(wine, "C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs\\"
                   "Chromafall.lnk", "C:\\GamesB")
    uninstall(wine, "C:\\GamesB", "HKLM", "/AllUsers")
    (games_a / "mine.txt").unlink()
    games_a.rmdir()
    assert drive_files(wine) == before, (
        f"the setups and uninstall changed C:: "
        f"{sorted(set(drive_files(wine)) ^ set(before))[:20]}")


def test_a_move_removes_the_folders_the_install_made(wine):
    """A move to another folder takes away the empty folders the earlier install made, and
    never one that was there before it."""
    before = drive_files(wine)
    kept = wine.unix_path("C:\\Kept")
    kept.mkdir()
    for first in ["C:\\My Games\\Deeper\\Chromafall", "C:\\Kept\\Chromafall"]:
        run_setup(wine, f"/S /CurrentUser /D={first}")
        run_setup(wine, "/S /CurrentUser /D=C:\\Elsewhere\\Chromafall")
        installed_files(wine, "C:\\Elsewhere\\Chromafall")
        check_entry(wine, "HKCU", "C:\\Elsewhere\\Chromafall", "/CurrentUser")
        assert not wine.unix_path("C:\\My Games").exists(), "C:\\My Games, made by the setup, is left"
        assert kept.is_dir() and not any(kept.iterdir()), (
            "C:\\Kept, which was there before, is not as it was")
        uninstall(wine, "C:\\Elsewhere\\Chromafall", "HKCU", "/CurrentUser")
    kept.rmdir()
    assert drive_files(wine) == before, (
        f"the setups and uninstall changed C:: "
        f"{sorted(set(drive_files(wine)) ^ set(before))[:20]}")


def test_one_install_per_machine(wine):
    """Each kind over the other: the other is removed first, leaving one copy of the game, one
    entry and one Start-menu shortcut."""
    before = drive_files(wine)
    home = user_folder(wine)
    menus = {"HKCU": f"{home}\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs",
             "HKLM": "C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs"}
    kinds = [("HKCU", "/CurrentUser", "C:\\Mine\\Chromafall"),
             ("HKLM", "/AllUsers", "C:\\Everyone\\Chromafall")]
    for (first_root, first_mode, first), (root, mode, folder) in [kinds, kinds[::-1]]:
        run_setup(wine, f"/S {first_mode} /D={first}")
        run_setup(wine, f"/S {mode} /D={folder}")
        installed_files(wine, folder)
        check_entry(wine, root, folder, mode)
        copies = [p for p in (wine.prefix / "drive_c").rglob("chromafall.exe")
                  if wine.game_folder not in p.parents]
        assert copies == [wine.unix_path(f"{folder}\\chromafall.exe")], (
            f"{mode} over {first_mode}: copies of the game at {copies}")
        assert entry(wine, first_root) is None, (
            f"{mode} over {first_mode}: the entry under {first_root} is left")
        assert not (wine.unix_path(menus[first_root]) / "Chromafall.lnk").exists(), (
            f"{mode} over {first_mode}: the shortcut in {menus[first_root]} is left")
        check_shortcut(wine, f"{menus[root]}\\Chromafall.lnk", folder)
        uninstall(wine, folder, root, mode)
    assert drive_files(wine) == before, (
        f"the setups and uninstalls changed C:: "
        f"{sorted(set(drive_files(wine)) ^ set(before))[:20]}")


# Folders that cannot take the game, each refused before anything is touched.
BAD_FOLDERS = [("relative", "Relative Games\\Chromafall"),
               ("drive-relative", "C:Games\\Chromafall"),
               ("rooted without a drive", "\\Games\\Chromafall"),
               ("a whole drive", "C:\\"),
               ("a device path", "\\\\?\\C:\\Games\\Chromafall"),
               ("a share without a folder", "\\\\server\\share"),
               ("a refused character", "C:\\Games|Chromafall"),
               ("too long", "C:\\" + "\\".join(["Long folder name"] * 15))]


def test_a_folder_that_cannot_take_the_game_changes_nothing(wine, win):
    """Over an install for the current user: each such /D= ends the setup with exit code 5,
    and the earlier install stays as it was and plays."""
    folder = "C:\\Earlier\\Chromafall"
    run_setup(wine, f"/S /CurrentUser /D={folder}")
    before, entries = drive_files(wine), (entry(wine, "HKCU"), entry(wine, "HKLM"))
    for name, bad in BAD_FOLDERS:
        for mode in ("/CurrentUser", "/AllUsers"):
            run_setup(wine, f"/S {mode} /D={bad}", want=EXIT_BAD_FOLDER)
            assert drive_files(wine) == before, (
                f"{name} /D={bad} with {mode} changed C:: "
                f"{sorted(set(drive_files(wine)) ^ set(before))[:20]}")
            assert (entry(wine, "HKCU"), entry(wine, "HKLM")) == entries, (
                f"{name} /D={bad} with {mode} changed the entries")
    installed_files(wine, folder)
    game = wine.start_game(win, folder=wine.unix_path(folder), program=f"{folder}\\chromafall.exe")
    game.wait_title(30)
    game.key("Escape")
    check_exit(game, 0, "", "the earlier install, Escape on the title screen")
    uninstall(wine, folder, "HKCU", "/CurrentUser")


def install_state(wine, folder):
    """Each file of the folder with its bytes and time, and the entries."""
    where = wine.unix_path(folder)
    files = {p.name: (p.read_bytes(), p.stat().st_mtime_ns) for p in where.iterdir()}
    return files, entry(wine, "HKCU"), entry(wine, "HKLM")


def test_nothing_changes_while_the_game_runs(wine, win):
    """With the installed game open, a silent setup of either kind, in its folder or another,
    and the silent uninstall end with exit code 3 and leave everything as it was; closed, it
    uninstalls."""
    folder = "C:\\Playing\\Chromafall"
    run_setup(wine, f"/S /CurrentUser /D={folder}")
    before = install_state(wine, folder)
    game = wine.start_game(win, folder=wine.unix_path(folder), program=f"{folder}\\chromafall.exe")
    game.wait_title(30)
    for arguments in [f"/S /CurrentUser /D={folder}", "/S /CurrentUser /D=C:\\Moved\\Chromafall",
                      "/S /AllUsers /D=C:\\Everyone\\Chromafall"]:
        run_setup(wine, arguments, want=EXIT_RUNNING)
        assert install_state(wine, folder) == before, f"setup {arguments} changed the install"
        for other in ("C:\\Moved", "C:\\Everyone"):
            assert not wine.unix_path(other).exists(), f"setup {arguments} made {other}"
    run_uninstall(wine, folder, "HKCU", "/CurrentUser", want=EXIT_RUNNING)
    assert install_state(wine, folder) == before, "the uninstall changed the install"
    game.key("Escape")
    check_exit(game, 0, "", "the installed game, Escape on the title screen")
    uninstall(wine, folder, "HKCU", "/CurrentUser")


# ---- The wizard -----------------------------------------------------------------------------


def wizard_title(wine):
    return f"Chromafall {wine.version} Setup"


def wizard_shows(wine, text, seconds=30):
    wait_until(lambda: text in wine.texts(wizard_title(wine)), seconds,
               f"wizard page with {text!r}", found=lambda: wine.texts(wizard_title(wine)))


def wizard_key(wine, *keys):
    """Keys to the wizard: the pointer over it, where the focus follows it."""
    wine.server.pointer_to(400, 300)
    wine.server.key(*keys)


def start_wizard(wine, win, *options):
    return win.start_game(wine.server, program="/usr/lib/wine/wine64",
                          args=[str(wine.setup), *options], cwd=wine.folder, env=wine.env,
                          window_name=wizard_title(wine))


ONLY_ME = "Only me (no administrator rights needed)"
EVERYONE = "Everyone who uses this computer (asks for administrator rights)"


def test_wizard_offers_an_earlier_kind_of_install(wine, win):
    """With the game installed for everyone, the wizard offers that kind first."""
    run_setup(wine, "/S /AllUsers /D=C:\\GamesC")
    wizard = None
    try:
        wizard = start_wizard(wine, win)
        for text in ["Welcome to Chromafall Setup", "License Agreement"]:
            wizard_shows(wine, text)
            wizard_key(wine, "Return")
        wizard_shows(wine, EVERYONE)
        checked = wine.texts(wizard_title(wine), "Checked")
        assert checked == [EVERYONE], f"the page has {checked} chosen, expected {EVERYONE!r}"
        wizard_key(wine, "Return")
        wizard_shows(wine, "Destination Folder")
        assert "C:\\GamesC" in wine.texts(wizard_title(wine)), (
            f"the folder page offers {wine.texts('Chromafall Setup')}, not C:\\GamesC")
        wizard_key(wine, "Escape")
        wizard_shows(wine, "Are you sure you want to quit Chromafall Setup?")
        wizard_key(wine, "Return")
        wizard.check_exit(1, "", 30, "the wizard cancelled")
    finally:
        if wizard is not None:
            wizard.stop()
        uninstall(wine, "C:\\GamesC", "HKLM", "/AllUsers")


def test_wizard_pages_and_finish(wine, win):
    """Welcome, licence, who to install for (only me, at first), folder, progress, and a
    finish page that starts the game."""
    wizard = start_wizard(wine, win)
    wizard_shows(wine, "Welcome to Chromafall Setup")
    title = wine.texts(wizard_title(wine))[0]
    assert title.strip() == wizard_title(wine), f"the wizard's title is {title!r}"
    for page, text in [("welcome", "Welcome to Chromafall Setup"),
                       ("licence", "License Agreement"),
                       ("who to install for", ONLY_ME),
                       ("folder", "Destination Folder")]:
        wizard_shows(wine, text)
        if page == "licence":
            # Nothing to accept: the page goes on with Next.
            texts = [t.replace("&", "") for t in wine.texts(wizard_title(wine))]
            assert "Next >" in texts and not any("I Agree" in t for t in texts), (
                f"the licence page says {texts}")
        if page == "who to install for":
            checked = wine.texts(wizard_title(wine), "Checked")
            assert checked == [ONLY_ME], f"the page has {checked} chosen, expected {ONLY_ME!r}"
        wizard_key(wine, "Return")
    finish_and_close_the_game(wine, wizard)
    folder = entry(wine, "HKCU")["InstallLocation"]
    uninstall(wine, folder, "HKCU", "/CurrentUser")


def finish_and_close_the_game(wine, wizard):
    """The finish page, its Finish with "Start Chromafall" ticked, and the game it started
    closed."""
    wizard_shows(wine, "Start Chromafall", 60)
    texts = wine.texts(wizard_title(wine))
    assert "Show README" in texts, f"the finish page offers {texts}"
    checked = wine.texts(wizard_title(wine), "Checked")
    assert checked == ["Start Chromafall"], f"the finish page has {checked} ticked"
    wizard_key(wine, "Return")
    wizard.check_exit(0, "", 30, "the wizard's Finish")
    started = wait_until(lambda: next((w for w, n in wine.server.windows()
                                       if n == "Chromafall" and
                                       wine.server.map_state(w) == "viewable"), None), 30,
                         "game started from the finish page",
                         found=wine.server.describe_windows)
    wine.server.send_close(started)
    wait_until(lambda: wine.server.map_state(started) != "viewable", 20,
               "end of the game started from the finish page")


RUNNING = "Chromafall is running: close it and press Retry."


def test_wizard_offers_to_remove_the_other_kind(wine, win):
    """The wizard for everyone over an install for the current user asks before it removes
    that one: Cancel changes nothing, OK leaves one copy and one entry."""
    mine = "C:\\Only mine\\Chromafall"
    run_setup(wine, f"/S /CurrentUser /D={mine}")
    before = install_state(wine, mine)
    offer = (f"Chromafall is installed for you alone in {mine}. Setup removes that copy first, "
             "so that one copy remains. Click OK to go on, or Cancel to change nothing.")
    for key, code in [("Escape", 1), ("Return", 0)]:
        wizard = start_wizard(wine, win, "/AllUsers", "/D=C:\\ForEveryone\\Chromafall")
        for text in ["Welcome to Chromafall Setup", "License Agreement", "Destination Folder"]:
            wizard_shows(wine, text)
            wizard_key(wine, "Return")
        wizard_shows(wine, offer)
        assert install_state(wine, mine) == before, "the wizard changed the earlier install"
        wizard_key(wine, key)
        if code:
            wizard.check_exit(code, "", 30, "the wizard, its offer cancelled")
            assert install_state(wine, mine) == before, "Cancel changed the earlier install"
            assert not wine.unix_path("C:\\ForEveryone").exists(), "Cancel made the folder"
    finish_and_close_the_game(wine, wizard)
    assert not wine.unix_path("C:\\Only mine").exists() and entry(wine, "HKCU") is None, (
        "the install for the current user is left")
    installed_files(wine, "C:\\ForEveryone\\Chromafall")
    check_entry(wine, "HKLM", "C:\\ForEveryone\\Chromafall", "/AllUsers")
    uninstall(wine, "C:\\ForEveryone\\Chromafall", "HKLM", "/AllUsers")


def test_wizard_waits_while_the_game_runs(wine, win):
    """The wizard over an install whose game is open: a box with Retry and Cancel, nothing
    touched meanwhile; the game closed, Retry installs."""
    folder = "C:\\Wizard game\\Chromafall"
    run_setup(wine, f"/S /CurrentUser /D={folder}")
    before = install_state(wine, folder)
    game = wine.start_game(win, folder=wine.unix_path(folder),
                           program=f"{folder}\\chromafall.exe")
    game.wait_title(30)
    wizard = start_wizard(wine, win)
    for text in ["Welcome to Chromafall Setup", "License Agreement", ONLY_ME,
                 "Destination Folder"]:
        wizard_shows(wine, text)
        wizard_key(wine, "Return")
    wizard_shows(wine, RUNNING)
    buttons = [t.replace("&", "") for t in wine.texts(wizard_title(wine))]
    assert "Retry" in buttons and "Cancel" in buttons, f"the box offers {buttons}"
    assert install_state(wine, folder) == before, "the wizard changed the install"
    game.close()
    check_exit(game, 0, "", "the installed game, closed")
    wizard_key(wine, "Return")  # Retry
    finish_and_close_the_game(wine, wizard)
    installed_files(wine, folder)
    check_entry(wine, "HKCU", folder, "/CurrentUser")
    uninstall(wine, folder, "HKCU", "/CurrentUser")


def test_wizard_cancel_asks(wine, win):
    entries = entry(wine, "HKCU"), entry(wine, "HKLM")
    wizard = start_wizard(wine, win)
    wizard_shows(wine, "Welcome to Chromafall Setup")
    wizard_key(wine, "Escape")
    wizard_shows(wine, "Are you sure you want to quit Chromafall Setup?")
    assert wizard.running(), "the wizard ended without asking"
    wizard_key(wine, "Return")  # Yes
    wizard.check_exit(1, "", 30, "the wizard cancelled")
    assert (entry(wine, "HKCU"), entry(wine, "HKLM")) == entries, "the entries changed"
