#!/usr/bin/env bash
# The Debian package: made by CPack from a finished build into a folder of its own, then taken
# apart with dpkg-deb. Its control fields name the package, the build's version and the
# computed library dependencies; it puts the programs, the desktop entry, the icons, the
# AppStream metadata and the manual pages under /usr; the unpacked programs run, the manual
# pages are clean roff naming every option the programs' own help names, and the unpacked
# service serves the pages installed with it. Usage: test_deb.sh BUILD_DIR APP_ID
set -euo pipefail
build=$(cd "${1:?usage: test_deb.sh BUILD_DIR APP_ID}" && pwd)
app_id=${2:?usage: test_deb.sh BUILD_DIR APP_ID}

fail() {
    echo "[package] FAIL: $*" >&2
    exit 1
}

tmp=$(mktemp -d "${TMPDIR:-/tmp}/zv-package.XXXXXX")
service_pid=
cleanup() {
    local rc=$?
    if [ -n "$service_pid" ]; then
        kill -TERM "$service_pid" 2>/dev/null || true
        wait "$service_pid" 2>/dev/null || true
    fi
    if [ $rc -eq 0 ]; then rm -rf "$tmp"; else echo "[package] kept $tmp" >&2; fi
    exit $rc
}
trap cleanup EXIT

version=$("$build/bin/zorvane" --version | awk '{print $2}')
[[ $version =~ ^[0-9]+(\.[0-9]+)*$ ]] || fail "cannot read the client's version: $version"
arch=$(dpkg --print-architecture)

(cd "$tmp" && cpack -G DEB --config "$build/CPackConfig.cmake" -B "$tmp/out" >"$tmp/cpack.log" 2>&1) ||
    { cat "$tmp/cpack.log" >&2; fail "cpack failed"; }
deb="$tmp/out/zorvane_${version}_${arch}.deb"
[ -f "$deb" ] || { ls -l "$tmp/out" >&2; fail "no zorvane_${version}_${arch}.deb"; }

# The control fields.
field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = zorvane ] || fail "Package: $(field Package)"
[ "$(field Version)" = "$version" ] || fail "Version: $(field Version), expected $version"
[ "$(field Architecture)" = "$arch" ] || fail "Architecture: $(field Architecture)"
[ -n "$(field Section)" ] || fail "no Section"
[[ $(field Maintainer) =~ ^[^\<]+\ \<[^@\>]+@[^\>]+\>$ ]] || fail "Maintainer: $(field Maintainer)"
[ -n "$(field Description)" ] || fail "no Description"
depends=$(field Depends)
# Computed from the programs' links (the first three) and the ones no link shows.
for dep in libc6 libgtk-3-0 libwebkit2gtk-4.1-0 glib-networking; do
    [[ ", $depends," == *", $dep "* || ", $depends," == *", $dep,"* ]] ||
        fail "Depends lacks $dep: $depends"
done

# The files, all under /usr.
dpkg-deb -c "$deb" | awk '{print $6}' | sed 's|^\./|/|' >"$tmp/files"
outside=$(grep -v -e '^/$' -e '^/usr/' "$tmp/files" || true)
[ -z "$outside" ] || fail "files outside /usr: $outside"
for f in /usr/bin/zorvane /usr/bin/zorvane-update /usr/bin/zorvane-service \
    "/usr/share/applications/$app_id.desktop" \
    "/usr/share/metainfo/$app_id.metainfo.xml" \
    "/usr/share/icons/hicolor/scalable/apps/$app_id.svg" \
    "/usr/share/icons/hicolor/48x48/apps/$app_id.png" \
    "/usr/share/icons/hicolor/256x256/apps/$app_id.png" \
    /usr/share/man/man1/zorvane.1.gz /usr/share/man/man1/zorvane-service.1.gz \
    /usr/share/zorvane/version /usr/share/zorvane/service-pages/login.html; do
    grep -qxF "$f" "$tmp/files" || fail "the package lacks $f"
done

# Unpacked into a throwaway root, the programs run and report the package's version.
root="$tmp/root"
dpkg-deb -x "$deb" "$root"
[ "$("$root/usr/bin/zorvane" --version)" = "zorvane $version" ] || fail "unpacked zorvane --version"
[ "$("$root/usr/bin/zorvane-service" --version)" = "zorvane-service $version" ] ||
    fail "unpacked zorvane-service --version"
desktop-file-validate "$root/usr/share/applications/$app_id.desktop" ||
    fail "the packaged desktop entry does not validate"

# The manual pages: no roff warnings, and every option the program's help names.
for program in zorvane zorvane-service; do
    page="$root/usr/share/man/man1/$program.1.gz"
    warnings=$(gzip -dc "$page" | groff -man -Tutf8 -ww -z 2>&1) || fail "groff failed on $program.1"
    [ -z "$warnings" ] || fail "$program.1: $warnings"
    gzip -dc "$page" | groff -man -Tutf8 -P-cbou -rLL=300n -rHY=0 2>/dev/null >"$tmp/$program.txt"
    help=$("$root/usr/bin/$program" --help 2>&1 || true)
    options=$(grep -o -E -- '--[a-z][a-z-]+' <<<"$help" | sort -u)
    [ -n "$options" ] || fail "$program --help names no option: $help"
    for option in $options; do
        grep -q -- "$option" "$tmp/$program.txt" || fail "$program.1 does not describe $option"
    done
done

# The unpacked service serves the pages installed beside it (marked here), not the build's.
echo '<!-- installed copy -->' >>"$root/usr/share/zorvane/service-pages/login.html"
"$root/usr/bin/zorvane-service" --listen 127.0.0.1:0 --data "$tmp/data" >"$tmp/service.out" 2>&1 &
service_pid=$!
url=
for _ in $(seq 100); do
    url=$(head -n 1 "$tmp/service.out" | sed -n 's/^listening on //p')
    [ -n "$url" ] && break
    kill -0 "$service_pid" 2>/dev/null || { cat "$tmp/service.out" >&2; fail "the service ended"; }
    sleep 0.1
done
[ -n "$url" ] || fail "the unpacked service did not start"
page=$(curl -sf --noproxy '*' "$url/ZorvLogin/login.php") || fail "no login page from the unpacked service"
grep -qF '<!-- installed copy -->' <<<"$page" || fail "the unpacked service served other pages than its own"

echo "[package] $(basename "$deb") passes"
