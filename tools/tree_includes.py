#!/usr/bin/env python3
"""The includes of src/ as the compiler resolves them, held to the table of the layers.

Usage: tools/tree_includes.py ROOT BUILD

BUILD is a configured build tree of the project (its compile_commands.json, and the headers the
build writes); ROOT is the tree to check, the build's own sources or a copy of them. Every source
of src/ the build compiles is run through the preprocessor with the build's own flags, its paths
moved to ROOT, and with every folder of ROOT/src visible: angle brackets, include paths and
macros all count, and what the compiler would refuse is named too. One line per fault, "FILE:LINE:
what is wrong", on stdout; exit status 1 when there is any, 2 when the check cannot run.
"""

import concurrent.futures
import json
import os
import re
import shlex
import subprocess
import sys

# The headers of the C++17 standard library. The C library comes in its C++ spelling (<cstdio>):
# a <name.h> is the system's own header, which may bring more than the standard says.
STANDARD_HEADERS = set("""
    algorithm any array atomic bitset cassert ccomplex cctype cerrno cfenv cfloat charconv chrono
    cinttypes ciso646 climits clocale cmath codecvt complex condition_variable csetjmp csignal
    cstdalign cstdarg cstdbool cstddef cstdint cstdio cstdlib cstring ctgmath ctime cuchar cwchar
    cwctype deque exception execution filesystem forward_list fstream functional future
    initializer_list iomanip ios iosfwd iostream istream iterator limits list locale map memory
    memory_resource mutex new numeric optional ostream queue random ratio regex scoped_allocator
    set shared_mutex sstream stack stdexcept streambuf string string_view strstream system_error
    thread tuple type_traits typeindex typeinfo unordered_map unordered_set utility valarray
    variant vector
""".split())

NULL_SYSTEM = "src/sys/os_null.cpp"
# The one header that brings Allegro's private names, with the version they were read from.
ALLEGRO_PRIVATE = "src/sys/allegro_private.h"


def allegro_private(name):
    """Whether the header is one of Allegro's own private ones."""
    return name == "xalleg.h" or name.startswith(("allegro/internal/", "allegro/platform/aint"))


def fail(message):
    print(f"tree_includes.py: {message}", file=sys.stderr)
    sys.exit(2)


def read_layers(root):
    """The table: each layer and the layers it may use, in order from the bottom up."""
    uses = {}
    with open(os.path.join(root, "src", "layers.txt"), encoding="utf-8") as table:
        for row in table:
            match = re.match(r"^([a-z]+):(.*)$", row)
            if match:
                uses[match.group(1)] = match.group(2).split()
    return uses


def source_dir_of(build):
    with open(os.path.join(build, "CMakeCache.txt"), encoding="utf-8") as cache:
        for line in cache:
            if line.startswith("CMAKE_HOME_DIRECTORY:"):
                return os.path.realpath(line.split("=", 1)[1].strip())
    fail(f"{build}/CMakeCache.txt names no source folder")


def search_dirs(compiler):
    """The folders the compiler looks in for <...> by itself, the longest first."""
    out = subprocess.run([compiler, "-E", "-x", "c++", "-v", os.devnull, "-o", os.devnull],
                         capture_output=True, text=True).stderr
    dirs, inside = [], False
    for line in out.splitlines():
        if line.startswith("#include <...> search starts here"):
            inside = True
        elif line.startswith("End of search list"):
            inside = False
        elif inside:
            dirs.append(os.path.realpath(line.strip()))
    return dirs


def preprocess_command(entry, source_dir, root, build):
    """The entry's compile command turned into a preprocessor run over ROOT's copy of its file."""
    args = entry_arguments(entry)
    own = re.compile(re.escape(os.path.join(source_dir, "src")) + r"(?=/|$)")
    moved = lambda text: own.sub(os.path.join(root, "src").replace("\\", "\\\\"), text)
    out, skip = [], False
    for arg in args:
        if skip:
            skip = False
            continue
        if arg in ("-o", "-MT", "-MF", "-MQ"):
            skip = True
            continue
        if arg in ("-c", "-MD", "-MMD") or arg.startswith(("-ffile-prefix-map", "-fmacro-prefix-map",
                                                           "-fdebug-prefix-map")):
            continue
        # The build's folder per layer: the check sees every folder and judges each include.
        if arg.startswith("-I") and os.path.realpath(arg[2:]).startswith(
                os.path.join(build, "layers") + os.sep):
            continue
        if os.path.realpath(os.path.join(entry["directory"], arg)) == entry["file"]:
            continue
        out.append(moved(arg))
    return out[:1] + [f"-I{root}/src"] + out[1:] + ["-E", "-dI", moved(entry["file"])]


def entry_arguments(entry):
    """The entry's command as arguments, response files (@file, as the Windows build writes its
    include folders) read in."""
    args = []
    for arg in entry.get("arguments") or shlex.split(entry["command"]):
        if arg.startswith("@"):
            with open(os.path.join(entry["directory"], arg[1:]), encoding="utf-8") as response:
                args.extend(shlex.split(response.read()))
        else:
            args.append(arg)
    return args


MARKER = re.compile(r'^# (\d+) "((?:[^"\\]|\\.)*)"((?: \d)*)$')
# GCC prints the directive alone, clang with a comment after it ("/* clang -E -dI */").
DIRECTIVE = re.compile(r'^#include(?:_next)? ([<"])([^>"]*)[>"](?:\s*/\*.*\*/)?\s*$')
# A header the compiler cannot find, as GCC ("NAME: No such file or directory") and clang
# ("'NAME' file not found") say it.
NOT_FOUND = re.compile(r"^(?:(.+): No such file or directory|'(.+)' file not found)$")


def directives_of(output):
    """(file, line, form, name, path) for every include the preprocessor met, with `-dI`: the
    directive as the compiler read it (a macro's name expanded), and the file it opened, or None
    where it opened none (a header already included)."""
    found, pending = [], None
    current, line = None, 0
    for text in output.splitlines():
        marker = MARKER.match(text)
        if marker:
            flags = marker.group(3).split()
            path = marker.group(2).encode("latin-1", "backslashreplace").decode("unicode_escape")
            if pending and "1" in flags:
                found.append(pending + (path,))
                pending = None
            elif pending and "2" in flags:
                found.append(pending + (None,))
                pending = None
            current, line = path, int(marker.group(1))
            continue
        if pending:
            found.append(pending + (None,))
            pending = None
        directive = DIRECTIVE.match(text)
        if directive:
            pending = (current, line, directive.group(1), directive.group(2))
        line += 1
    if pending:
        found.append(pending + (None,))
    return found


def resolve(form, name, includer, folders):
    """Where the compiler finds the header it did not open again: beside the includer for quotes,
    then in the include folders in order."""
    first = [os.path.dirname(includer)] if form == '"' else []
    for folder in first + folders:
        candidate = os.path.join(folder, name)
        if os.path.isfile(candidate):
            return candidate
    return None


def main():
    if len(sys.argv) != 3:
        fail("usage: tree_includes.py ROOT BUILD")
    root, build = (os.path.realpath(a) for a in sys.argv[1:])
    source_dir = source_dir_of(build)
    try:
        with open(os.path.join(build, "compile_commands.json"), encoding="utf-8") as db:
            entries = json.load(db)
    except OSError as error:
        fail(f"no compile database in {build}: {error.strerror}")
    uses = read_layers(root)
    src = os.path.join(root, "src") + os.sep
    chosen = {}
    for entry in entries:
        entry["file"] = os.path.realpath(os.path.join(entry["directory"], entry["file"]))
        if entry["file"].startswith(os.path.join(source_dir, "src") + os.sep):
            chosen.setdefault(entry["file"], entry)
    if not chosen:
        fail(f"the compile database in {build} compiles nothing of src/")
    system_dirs = search_dirs(entry_arguments(next(iter(chosen.values())))[0])

    def run(entry):
        command = preprocess_command(entry, source_dir, root, build)
        done = subprocess.run(command, cwd=entry["directory"], capture_output=True, text=True)
        return entry, command, done

    faults = set()
    # CHROMAFALL_CHECK_JOBS: how many preprocessors run at once (by default up to 8).
    jobs = int(os.environ.get("CHROMAFALL_CHECK_JOBS") or min(8, os.cpu_count() or 1))
    with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, jobs)) as pool:
        results = list(pool.map(run, chosen.values()))

    def place(path):
        return os.path.relpath(path, root) if path.startswith(root + os.sep) else path

    def include_dirs(command):
        """The folders the command names for includes, in its order."""
        folders = []
        for i, arg in enumerate(command):
            if arg.startswith("-I") and len(arg) > 2:
                folders.append(arg[2:])
            elif arg in ("-I", "-isystem", "-iquote") and i + 1 < len(command):
                folders.append(command[i + 1])
            elif arg.startswith("-isystem") and len(arg) > 8:
                folders.append(arg[8:])
        return [os.path.normpath(os.path.join(build, f)) for f in folders]

    def name_in(path, folders):
        best = None
        for folder in folders:
            if path.startswith(folder + os.sep) and (best is None or len(folder) > len(best)):
                best = folder
        return os.path.relpath(path, best) if best else None

    for entry, command, done in results:
        if done.returncode != 0:
            for line in done.stderr.splitlines():
                match = re.match(r"^(.*?):(\d+):\d+: (?:fatal )?error: (.*)$", line)
                if match:
                    missing = NOT_FOUND.match(match.group(3))
                    said = (f"cannot find {missing.group(1) or missing.group(2)}" if missing
                            else match.group(3))
                    faults.add(f"{place(os.path.realpath(match.group(1)))}:{match.group(2)}: "
                               f"the compiler refuses it: {said}")
                    break
            else:
                faults.add(f"{place(entry['file'])}: the compiler cannot read it with the build's flags")
            continue
        ours = include_dirs(command)
        for includer, line, form, spelled, included in directives_of(done.stdout):
            includer = os.path.realpath(includer)
            if not includer.startswith(src):
                continue
            included = included or resolve(form, spelled, includer, ours + system_dirs)
            if included is None:
                continue
            # Links are followed for our own files alone: a system's header may be a link to
            # another of its names (png.h to libpng16/png.h).
            named = os.path.normpath(included)
            included = os.path.realpath(included)
            where = f"{place(includer)}:{line}"
            relative = includer[len(src):]
            layer = relative.split(os.sep)[0] if os.sep in relative else "main"
            if included.startswith(src):
                name = included[len(src):]
                to = name.split(os.sep)[0] if os.sep in name else None
                if to is None or to not in uses:
                    faults.add(f'{where}: includes "{name}", which is not in a layer of src/')
                elif to != layer and to not in uses.get(layer, []):
                    allowed = ", ".join(uses.get(layer, [])) or "none"
                    faults.add(f'{where}: includes "{name}": {layer} may use only the layers '
                               f"below it ({allowed})")
                continue
            # A header the build writes: ours, of the layer its folder names (data/objects.h).
            written = name_in(named, ours)
            if included.startswith(build + os.sep) or (
                    written and written.split(os.sep)[0] in uses and
                    not name_in(named, system_dirs)):
                name = written or os.path.relpath(included, build)
                to = name.split(os.sep)[0]
                if to in uses and to != layer and to not in uses.get(layer, []):
                    faults.add(f'{where}: includes "{name}": {layer} may use only the layers '
                               f"below it ({', '.join(uses.get(layer, [])) or 'none'})")
                continue
            name = name_in(named, system_dirs + ours) or named
            if allegro_private(name) and place(includer) != ALLEGRO_PRIVATE:
                faults.add(f"{where}: includes <{spelled}>: Allegro's private names come through "
                           f"{ALLEGRO_PRIVATE[len('src/'):]}, which names the version they were "
                           "read from")
                continue
            allegro = name == "allegro.h" or (name.startswith("allegro/") and
                                              not name.startswith("allegro/platform/"))
            if allegro or name in STANDARD_HEADERS:
                continue
            if place(includer) == NULL_SYSTEM:
                faults.add(f"{where}: includes <{spelled}>: the null system uses standard C++ and "
                           "Allegro alone")
            elif layer != "sys":
                faults.add(f"{where}: includes <{spelled}>, which is neither the C++ standard "
                           "library, Allegro nor ours: system headers belong in src/sys/")
    for fault in sorted(faults):
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
