#!/usr/bin/env bash
# Packs the Linux download, one folder that plays wherever it is unpacked, on any distribution:
#
#   TOP/chromafall             the program, stripped, finding the library beside it ($ORIGIN)
#   TOP/ku32.dat               its artwork
#   TOP/liballeg.so.4.4        Allegro's shared library, by the name the program asks for,
#   TOP/allegro-copyright      with the copyright and licence file of the package it came from
#   TOP/org.chromafall.Chromafall.desktop, TOP/icons/hicolor/...   the launcher and the icons
#   TOP/add-to-menu.sh, TOP/remove-from-menu.sh                    the user's menu, in and out
#   TOP/README.md, TOP/docs/screenshots/, TOP/LICENSE
#
# Run by the build's linux_download target (dist/CMakeLists.txt):
#   linux-download.sh OUT TOP PROGRAM DATAFILE ALLEGRO ICONS DESKTOP SOURCE_DIR STRIP READELF EPOCH
# OUT is the .tar.gz written; ALLEGRO the library the program was linked with (the development
# link will do); EPOCH the date of every entry unless SOURCE_DATE_EPOCH is set.
set -euo pipefail
(($# == 11)) || {
    echo "usage: $0 OUT TOP PROGRAM DATAFILE ALLEGRO ICONS DESKTOP SOURCE_DIR STRIP READELF EPOCH" >&2
    exit 2
}
out=$1 top=$2 program=$3 datafile=$4 allegro=$5 icons=$6 desktop=$7 source_dir=$8 strip=$9
readelf=${10} epoch=${SOURCE_DATE_EPOCH:-${11}}
die() {
    printf 'linux-download.sh: %s\n' "$*" >&2
    exit 1
}
[[ $epoch =~ ^[0-9]+$ ]] || die "SOURCE_DATE_EPOCH is not a number of seconds: '$epoch'"
. "$source_dir/tools/tarball.sh"

stage="$out.stage"
rm -rf "$stage"
trap 'rm -rf "$stage"' EXIT
folder="$stage/$top"
mkdir -p "$folder/docs/screenshots" "$folder/icons"

cp "$program" "$folder/chromafall"
# In its folder, by its name alone: llvm-strip makes its temporary file from the path given.
(cd "$folder" && "$strip" --strip-all --remove-section=.comment chromafall) ||
    die "cannot strip $folder/chromafall"
dynamic=$("$readelf" -d "$folder/chromafall")
grep -qE '\((RUNPATH|RPATH)\).*\[\$ORIGIN\]' <<<"$dynamic" ||
    die "$program does not look for its libraries in its own folder (\$ORIGIN)"

# Allegro's library under its soname, the name the program asks for.
library=$(realpath "$allegro")
soname=$("$readelf" -d "$library" | sed -n 's/.*(SONAME).*\[\(.*\)\]$/\1/p')
[[ -n $soname ]] || die "$library has no soname"
grep -qF "(NEEDED)" <<<"$dynamic" && grep -qF "[$soname]" <<<"$dynamic" ||
    die "the program does not ask for $soname"
cp "$library" "$folder/$soname"
# Its licence: the copyright file of the package that installed it.
package=$(dpkg-query -S "$library" 2>/dev/null | head -1 | cut -d: -f1) ||
    die "no package of this system holds $library: its licence cannot be found"
[[ -n $package && -f /usr/share/doc/$package/copyright ]] ||
    die "no copyright file for ${package:-the package of $library} in /usr/share/doc"
cp "/usr/share/doc/$package/copyright" "$folder/allegro-copyright"

cp "$datafile" "$folder/ku32.dat"
cp -R "$icons/hicolor" "$folder/icons/"
cp "$desktop" "$folder/"
cp "$source_dir/dist/add-to-menu.sh" "$source_dir/dist/remove-from-menu.sh" "$folder/"
cp "$source_dir/README.md" "$source_dir/LICENSE" "$folder/"
cp "$source_dir"/docs/screenshots/*.png "$folder/docs/screenshots/"

find "$folder" -type d -exec chmod 755 {} +
find "$folder" -type f -exec chmod 644 {} +
chmod 755 "$folder/chromafall" "$folder/add-to-menu.sh" "$folder/remove-from-menu.sh"
pack_folder "$stage" "$top" "$epoch" "$out.new"
mv -f "$out.new" "$out"
