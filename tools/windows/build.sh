#!/usr/bin/env bash
# Builds the game for 64-bit Windows on Linux and packs what a player downloads:
# build-win64/chromafall-<version>-win64.zip and build-win64/chromafall-<version>-win64-setup.exe.
# Run from anywhere; everything goes to build-win64/.
#
#   1. installs what is missing (the MinGW-w64 C++ cross compiler, and Wine and the X tools that
#      tools/windows/test.sh needs);
#   2. fetches Allegro 4.4.3.1's upstream source from Debian's source package (whichever Debian
#      revision of it the release's mirror has), through a source list and state folder of its
#      own (the machine's apt configuration is left alone), and checks the upstream tarball by
#      its SHA-256, the same in every revision; the download is kept, so a second run fetches
#      nothing;
#   3. applies our patch (allegro-4.4.3.1-win64.patch) and builds Allegro's core library, static;
#   4. builds ku32.dat and its object numbers (data/objects.h) with the native art generator, as
#      the Linux build does;
#   5. cross-builds chromafall.exe, checks that it needs no DLL beyond Windows' own, and zips it
#      with ku32.dat, the player's README and the licence in one folder, Chromafall-<version>/;
#   6. packs the same four files into build-win64/chromafall-<version>-win64-setup.exe with NSIS
#      (tools/windows/chromafall.nsi), its uninstaller given a version resource of its own by
#      tools/windows/uninstaller_version.py.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
tools="$here/tools/windows"
out="$here/build-win64"
jobs=$(nproc)
triple=x86_64-w64-mingw32

allegro_package=allegro4.4
allegro_tarball=allegro4.4_4.4.3.1.orig.tar.gz
# Allegro 4.4.3.1's upstream tarball, as the .dsc of Debian 12's 2:4.4.3.1-3 gives it; Debian 13's
# 2:4.4.3.1-5 carries the same one. Whatever the revision, these bytes are built.
allegro_sha256=ec19dbc9a021244582b4819b3583ee594b50141f9fcf6944a4ed8069cbf8d4d4

log() { printf '== %s\n' "$*" >&2; }
die() {
    printf 'build.sh: %s\n' "$*" >&2
    exit 1
}

[ -f "$here/LICENSE" ] || die "no LICENSE at the project's root: the zip carries the licence"
mkdir -p "$out"

# --- 1. Tools -----------------------------------------------------------------------------------
. "$here/tools/packages.sh"
install_packages "${build_packages[@]}" g++-mingw-w64-x86-64-win32 patch zip unzip nsis faketime \
    python3 wine wine64 xvfb xdotool x11-utils imagemagick

# --- 2. Allegro's source --------------------------------------------------------------------------
download="$out/download"

# apt checks what it fetches against the signed index; the tarball is checked here once more,
# against the one this build is made for.
tarball_sound() {
    [ -f "$download/$allegro_tarball" ] &&
        [ "$(sha256sum "$download/$allegro_tarball" | cut -d' ' -f1)" = "$allegro_sha256" ]
}

if ! tarball_sound; then
    log "fetching $allegro_package's source from Debian"
    rm -rf "$download"
    apt_dir="$out/apt"
    rm -rf "$apt_dir"
    mkdir -p "$apt_dir"/{lists/partial,cache/archives/partial,parts,preferences.d} "$download"
    # The Debian mirror this machine uses (its first deb822 or one-line entry), else Debian's own.
    mirror=$(cat /etc/apt/sources.list.d/*.sources 2>/dev/null |
        awk '/^URIs:/ && $2 ~ /\/debian\/?$/ {print $2; exit}')
    [ -n "$mirror" ] || mirror=$(awk '$1 == "deb" && $2 ~ /\/debian\/?$/ {print $2; exit}' \
        /etc/apt/sources.list 2>/dev/null)
    [ -n "$mirror" ] || mirror=http://deb.debian.org/debian
    suite=$(. /etc/os-release && echo "${VERSION_CODENAME:-bookworm}")
    echo "deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] $mirror $suite main" \
        >"$apt_dir/sources.list"
    apt_options=(-o Dir::State="$apt_dir" -o Dir::State::Lists="$apt_dir/lists"
        -o Dir::Cache="$apt_dir/cache" -o Dir::Etc::SourceList="$apt_dir/sources.list"
        -o Dir::Etc::SourceParts="$apt_dir/parts" -o Dir::Etc::Preferences="$apt_dir/preferences"
        -o Dir::Etc::PreferencesParts="$apt_dir/preferences.d")
    # apt's downloads run as its own user, who must be able to write here.
    if id _apt >/dev/null 2>&1 && [ "$(id -u)" -eq 0 ]; then chown -R _apt "$apt_dir" "$download"; fi
    apt-get "${apt_options[@]}" update -qq >"$out/apt-update.log" 2>&1 ||
        die "apt-get update with the private source list failed: $(tail -3 "$out/apt-update.log")"
    # The archive may lack the package's .dsc or debian.tar.xz: apt-get reports that as an error,
    # while the upstream tarball, all that is needed here, arrives. The file is what counts.
    (cd "$download" && apt-get "${apt_options[@]}" source --download-only \
        "$allegro_package" >"$out/apt-source.log" 2>&1) || true
    [ "$(id -u)" -ne 0 ] || chown -R root "$download"
    rm -rf "$apt_dir"
    [ -f "$download/$allegro_tarball" ] ||
        die "Debian's $allegro_package source has no $allegro_tarball here: $(tail -3 "$out/apt-source.log")"
    tarball_sound || die "$allegro_tarball is not Allegro 4.4.3.1's (SHA-256 $allegro_sha256)"
fi
log "Allegro source: $allegro_tarball, SHA-256 $allegro_sha256"

# --- 3. Allegro, patched, static ------------------------------------------------------------------
allegro_src="$out/allegro-src"
allegro_prefix="$out/allegro"
stamp="$allegro_sha256 $(sha256sum "$tools/allegro-4.4.3.1-win64.patch" "$tools/mingw64.cmake" | cut -d' ' -f1 | tr '\n' ' ')"
if [ "$(cat "$allegro_prefix/.stamp" 2>/dev/null)" != "$stamp" ]; then
    log "building Allegro for $triple"
    rm -rf "$allegro_src" "$out/allegro-build" "$allegro_prefix"
    mkdir -p "$allegro_src"
    tar -xzf "$download/$allegro_tarball" -C "$allegro_src" --strip-components=1
    patch -d "$allegro_src" -p1 --forward --quiet <"$tools/allegro-4.4.3.1-win64.patch"
    cmake -S "$allegro_src" -B "$out/allegro-build" -Wno-dev \
        -DCMAKE_TOOLCHAIN_FILE="$tools/mingw64.cmake" -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_INSTALL_PREFIX="$allegro_prefix" -DSHARED=OFF \
        -DWANT_ALLEGROGL=OFF -DWANT_LOADPNG=OFF -DWANT_LOGG=OFF -DWANT_JPGALLEG=OFF \
        -DWANT_EXAMPLES=OFF -DWANT_TOOLS=OFF -DWANT_TESTS=OFF -DWANT_DOCS=OFF \
        >"$out/allegro-configure.log" 2>&1 ||
        die "configuring Allegro failed: see $out/allegro-configure.log"
    cmake --build "$out/allegro-build" -j"$jobs" >"$out/allegro-build.log" 2>&1 ||
        die "building Allegro failed: see $out/allegro-build.log"
    cmake --install "$out/allegro-build" >"$out/allegro-install.log" 2>&1 ||
        die "installing Allegro failed: see $out/allegro-install.log"
    echo "$stamp" >"$allegro_prefix/.stamp"
fi

# --- 4. The datafile, from the native build's art generator ----------------------------------------
log "building ku32.dat"
# The windows-art and windows presets of CMakePresets.json: their folders are those below $out.
cd "$here"
cmake --preset windows-art >"$out/native-configure.log" 2>&1 ||
    die "configuring the native build failed: see $out/native-configure.log"
cmake --build --preset windows-art -j"$jobs" >"$out/native-build.log" 2>&1 ||
    die "building ku32.dat, its object numbers and the icons failed: see $out/native-build.log"
# The program's icon, from the desktop icons: the sizes Explorer and the title bar use.
icon="$out/chromafall.ico"
icon_pictures=()
for size in 16 24 32 48 256; do
    icon_pictures+=("$out/native/icons/hicolor/${size}x$size/apps/org.chromafall.Chromafall.png")
done
/usr/bin/convert "${icon_pictures[@]}" "$icon" || die "cannot pack the icon into $icon"

# --- 5. The program and the zip ---------------------------------------------------------------------
log "cross-building chromafall.exe"
cmake --preset windows >"$out/game-configure.log" 2>&1 ||
    die "configuring the Windows build failed: see $out/game-configure.log"
cmake --build --preset windows -j"$jobs" >"$out/game-build.log" 2>&1 ||
    die "building chromafall.exe failed: see $out/game-build.log"
exe="$out/game/chromafall.exe"

# Only Windows' own DLLs: its system libraries, DirectX's and the C runtime every Windows has.
windows_dlls=" kernel32.dll user32.dll gdi32.dll comdlg32.dll ole32.dll dinput.dll ddraw.dll winmm.dll dsound.dll msvcrt.dll advapi32.dll shell32.dll "
dlls=$($triple-objdump -p "$exe" | awk '/DLL Name:/ {print tolower($3)}' | sort -u)
for dll in $dlls; do
    case $windows_dlls in *" $dll "*) ;; *) die "chromafall.exe needs $dll, which Windows does not have" ;; esac
done
subsystem=$($triple-objdump -p "$exe" | awk '$1 == "Subsystem" {print $2}')
[ "$subsystem" = 00000002 ] || die "chromafall.exe is not a GUI program (subsystem $subsystem)"
log "chromafall.exe needs only: $(echo $dlls)"

# NEWS begins with the latest release: "Chromafall <version> (<date>)".
read -r _ version release_date <"$here/NEWS"
release_date=${release_date//[()]/}
[[ $version =~ ^[0-9]+\.[0-9]+\.[0-9]+$ && $release_date =~ ^[0-9]{4}-[0-9]{2}-[0-9]{2}$ ]] ||
    die "NEWS does not begin with 'Chromafall <version> (<date>)'"
# Every time in what is packed is this one: SOURCE_DATE_EPOCH when set, else noon UTC of the
# release date in NEWS. With fixed order and no extra fields, the same sources give the same bytes.
epoch=${SOURCE_DATE_EPOCH:-$(TZ=UTC date -d "$release_date 12:00" +%s)}
[[ $epoch =~ ^[0-9]+$ ]] || die "SOURCE_DATE_EPOCH is not a number of seconds: '$epoch'"
export SOURCE_DATE_EPOCH=$epoch

# The zip unpacks into one folder of its own.
folder="Chromafall-$version"
zip_name="chromafall-$version-win64.zip"
stage="$out/zip"
# What an earlier build made for another version goes too: test.sh and reproducible.sh take
# the files they find here.
rm -rf "$stage" "$out"/chromafall-*-win64.zip "$out"/chromafall-*-win64-setup.exe
mkdir -p "$stage/$folder"
files=(chromafall.exe ku32.dat README.txt LICENSE.txt)
cp "$exe" "$out/native/ku32.dat" "$stage/$folder/"
# Notepad of every Windows reads CR LF.
sed -e "s/@VERSION@/$version/" -e 's/$/\r/' "$tools/README-player.txt" >"$stage/$folder/README.txt"
sed -e 's/$/\r/' "$here/LICENSE" >"$stage/$folder/LICENSE.txt"
TZ=UTC touch -d "@$epoch" "$stage/$folder"/* "$stage/$folder"
(cd "$stage" && TZ=UTC zip -q -X -9 "$out/$zip_name" "$folder/" "${files[@]/#/$folder/}")
log "made $out/$zip_name ($(stat -c %s "$out/$zip_name") bytes)"

# --- 6. The installer -----------------------------------------------------------------------------
setup_name="chromafall-$version-win64-setup.exe"
copyright=$(grep -m1 '^Copyright ' "$here/LICENSE") || die "LICENSE has no Copyright line"
# Who holds the copyright is the publisher, as the program's version resource names them
# (tools/windows/allegro.cmake reads the same line the same way).
publisher=$(sed -E 's/^Copyright +(\([cC]\) +)?[0-9][0-9, -]* +//' <<<"$copyright")
[ -n "$publisher" ] && [ "$publisher" != "$copyright" ] ||
    die "LICENSE's Copyright line names no holder: '$copyright'"
rm -f "$out/$setup_name"
makensis -V2 -INPUTCHARSET UTF8 -DVERSION="$version" -DFILES="$stage/$folder" -DICON="$icon" \
    -DCOPYRIGHT="$copyright" -DPUBLISHER="$publisher" -DOUTFILE="$out/$setup_name" \
    -DVERSION_TOOL="$tools/uninstaller_version.py" \
    "$tools/chromafall.nsi" >"$out/makensis.log" 2>&1 ||
    die "makensis failed: $(tail -5 "$out/makensis.log")"
rm -rf "$stage"
log "made $out/$setup_name ($(stat -c %s "$out/$setup_name") bytes)"
