#!/usr/bin/env bash
# Checks a Debian package of the program: lintian finds no error; the program, its ringtone,
# desktop entry, icons, AppStream metainfo and Debian documents are in place, and the entry and
# metainfo validate; installed by dpkg into a private root, the program answers --version and
# --help without a display and is removed cleanly; its dependencies can be installed here and
# cover what the program loads at run time (check-runtime-deps.py). As root it is also installed
# with `dpkg -i` into this system, run and purged, in a mount namespace of its own whose /usr,
# /etc and /var are throw-away overlays: nothing outside the check sees the installation.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
deb=$(realpath "$1")
work=$(mktemp -d /tmp/zadi-package.XXXXXX)
mkdir "$work/overlay"
trap 'rm -rf "$work"' EXIT
fail() { echo "pacote: $*" >&2; exit 1; }
id=com.quorvix.Zadi

version=$(dpkg-deb -f "$deb" Version)
upstream=${version%-*}
[ "$(dpkg-deb -f "$deb" Package)" = quorvix-zadi ] || fail "nome do pacote"
depends=$(dpkg-deb -f "$deb" Depends)
for dep in libqt6quick6 libqt6core6 libqt6keychain1 qml6-module-qtquick-controls \
           gstreamer1.0-nice; do
  grep -q "$dep" <<<"$depends" || fail "Depends sem $dep: $depends"
done

lintian --fail-on error --suppress-tags-from-file /dev/null "$deb" >"$work/lintian.txt" ||
  { cat "$work/lintian.txt" >&2; fail "lintian encontrou erros"; }

dpkg-deb -x "$deb" "$work/x"
x=$work/x
for f in usr/bin/quorvix-zadi usr/share/quorvix-zadi/assets/ringtone.wav \
         usr/share/applications/$id.desktop usr/share/metainfo/$id.metainfo.xml \
         usr/share/icons/hicolor/scalable/apps/$id.svg \
         usr/share/doc/quorvix-zadi/copyright usr/share/doc/quorvix-zadi/changelog.Debian.gz \
         usr/share/man/man1/quorvix-zadi.1.gz; do
  [ -s "$x/$f" ] || fail "falta $f"
done
for size in 16 22 24 32 48 64 128 256 512; do
  png=$x/usr/share/icons/hicolor/${size}x$size/apps/$id.png
  file "$png" | grep -q "PNG image data, $size x $size" || fail "ícone ${size}x$size"
done
file "$x/usr/share/quorvix-zadi/assets/ringtone.wav" | grep -q "WAVE audio" || fail "ringtone.wav"

desktop=$x/usr/share/applications/$id.desktop
desktop-file-validate "$desktop" || fail "entrada .desktop inválida"
grep -qx 'Exec=quorvix-zadi %u' "$desktop" || fail "Exec da entrada .desktop"
grep -qx 'Icon=com.quorvix.Zadi' "$desktop" || fail "Icon da entrada .desktop"
grep -qx 'MimeType=x-scheme-handler/tel;x-scheme-handler/sip;x-scheme-handler/sips;x-scheme-handler/callto;' \
  "$desktop" || fail "MimeType da entrada .desktop"

metainfo=$x/usr/share/metainfo/$id.metainfo.xml
appstreamcli validate --no-net --no-color "$metainfo" || fail "metainfo inválido"
grep -q "<release version=\"$upstream\"" "$metainfo" || fail "versão no metainfo"
grep -q "<launchable type=\"desktop-id\">$id.desktop</launchable>" "$metainfo" || fail "launchable"
[ "$(grep -c '<screenshot' "$metainfo")" -ge 2 ] || fail "capturas de tela no metainfo"

# dpkg's own installation into an empty private root: no maintainer scripts, no system change.
root=$work/root
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates"
: >"$root/var/lib/dpkg/status"
dpkg --root="$root" --force-depends --force-not-root --log=/dev/null -i "$deb" >"$work/dpkg.txt" 2>&1 ||
  { cat "$work/dpkg.txt" >&2; fail "dpkg -i numa raiz própria"; }
run() { env -u DISPLAY -u WAYLAND_DISPLAY "$@"; }
[ "$(run "$root/usr/bin/quorvix-zadi" --version)" = "Quorvix Zadi $upstream" ] ||
  fail "--version do programa instalado"
run "$root/usr/bin/quorvix-zadi" --help | grep -q '^Uso: quorvix-zadi' || fail "--help"
dpkg --root="$root" --force-not-root --log=/dev/null --purge quorvix-zadi >/dev/null
[ ! -e "$root/usr/bin/quorvix-zadi" ] || fail "remoção deixou o programa"

# Every dependency exists and can be installed on this system.
apt-get -s -qq install "$deb" >"$work/apt.txt" 2>&1 || { cat "$work/apt.txt" >&2; fail "dependências"; }
python3 "$here/check-runtime-deps.py" "$deb" "$here/../src" >"$work/runtime.txt" 2>&1 ||
  { cat "$work/runtime.txt" >&2; fail "dependências do que o programa carrega"; }

if [ "$(id -u)" = 0 ]; then
  unshare --mount --propagation private bash -euc '
    work=$1 deb=$2 upstream=$3
    mount -t tmpfs tmpfs "$work/overlay"
    for d in usr etc var; do
      mkdir -p "$work/overlay/$d/upper" "$work/overlay/$d/work"
      mount -t overlay overlay \
        -o "lowerdir=/$d,upperdir=$work/overlay/$d/upper,workdir=$work/overlay/$d/work" "/$d"
    done
    dpkg -i "$deb" >"$work/system.txt" 2>&1
    [ "$(env -u DISPLAY -u WAYLAND_DISPLAY quorvix-zadi --version)" = "Quorvix Zadi $upstream" ]
    dpkg --purge quorvix-zadi >>"$work/system.txt" 2>&1
    [ ! -e /usr/bin/quorvix-zadi ]
  ' sh "$work" "$deb" "$upstream" ||
    { cat "$work/system.txt" >&2 || :; fail "dpkg -i no sistema, --version ou remoção"; }
fi
echo "pacote ok: $(basename "$deb")"
