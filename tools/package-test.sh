#!/usr/bin/env bash
# Builds the Debian package, checks it (lintian, desktop-file-validate, appstreamcli, man), then
# installs it into a fresh minimal Debian 12 made with debootstrap and uses it there as ordinary
# users: each one's own data folder, a stored list run over a small tree, Tekmiro's store, and a
# removal of the package that leaves their data alone.
# Needs root, Debian's archive and some minutes, so it is not part of tools/test.sh.
# DEBIAN_MIRROR chooses the archive (default http://deb.debian.org/debian).
set -euo pipefail
cd "$(dirname "$0")/.."

skip() {
    echo "package test skipped: $*"
    exit 0
}

if [[ $(id -u) -ne 0 ]]; then
    skip "debootstrap, mount and chroot need root"
fi

missing=()
for package in lintian desktop-file-utils appstream debootstrap man-db; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$package")
    fi
done
if ((${#missing[@]} > 0)); then
    DEBIAN_FRONTEND=noninteractive apt-get update -qq
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

echo "== building the package"
deb=$(bash tools/package.sh | tail -n 1)
echo "$deb"

work=build/package-test
root=$work/root
cleanup() {
    if mountpoint -q "$root/proc"; then
        umount "$root/proc"
    fi
}
trap cleanup EXIT
cleanup
if grep -q " $(realpath -m "$work")/" /proc/mounts; then
    echo "FAIL: something is still mounted under $work; not removing it"
    exit 1
fi
rm -rf "$work"
mkdir -p "$work/contents"

echo "== lintian"
# Tags at the level of warnings and below are shown; an error fails the test.
lintian --fail-on error --display-info "$deb"
echo "no errors"

echo "== desktop-file-validate, appstreamcli validate, man"
dpkg-deb -x "$deb" "$work/contents"
desktop-file-validate "$work"/contents/usr/share/applications/*.desktop
echo "desktop entries valid"
# --no-net: the machine may reach only Debian's archive, and the metadata names no web address.
appstreamcli validate --no-net "$work"/contents/usr/share/metainfo/*.metainfo.xml
for page in "$work"/contents/usr/share/man/man1/*.1.gz; do
    warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
    if [[ -n $warnings ]]; then
        echo "FAIL: man warns about $page:"
        echo "$warnings"
        exit 1
    fi
done
echo "manual pages format without warnings"

echo "== debootstrap: a minimal Debian 12"
mirror=${DEBIAN_MIRROR:-http://deb.debian.org/debian}
if ! debootstrap --variant=minbase bookworm "$root" "$mirror" >"$work/debootstrap.log" 2>&1; then
    tail -n 5 "$work/debootstrap.log"
    skip "debootstrap could not make a Debian 12 root from $mirror (log: $work/debootstrap.log)"
fi
if ! mount -t proc proc "$root/proc"; then
    skip "this machine does not allow mounting /proc in the new root"
fi
if ! chroot "$root" true; then
    skip "this machine does not allow chroot"
fi

echo "== installing the package with what it depends on"
cat >"$root/etc/apt/sources.list" <<EOF
deb $mirror bookworm main
deb $mirror bookworm-updates main
deb http://deb.debian.org/debian-security bookworm-security main
EOF
cp "$deb" "$root/tmp/"
package_file=/tmp/$(basename "$deb")
chroot "$root" env DEBIAN_FRONTEND=noninteractive apt-get update -qq
# Without recommended packages: what the package depends on must be enough.
chroot "$root" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends \
    "$package_file" sqlcipher >"$work/install.log" 2>&1 || {
    tail -n 20 "$work/install.log"
    echo "FAIL: the package does not install"
    exit 1
}
chroot "$root" dpkg-query -W -f='installed ${Package} ${Version}\n' sorvane-tekmiro
chroot "$root" useradd --create-home --shell /bin/bash tester
chroot "$root" useradd --create-home --shell /bin/bash other

# Runs the script on standard input in the new root as `user`, with a login's clean environment.
as_user() {
    local user=$1
    chroot "$root" runuser -u "$user" -- env -i HOME="/home/$user" PATH=/usr/bin:/bin LANG=C.UTF-8 bash -s
}

cat >"$root/tmp/checks.sh" <<'EOF'
cd
check() { # description, then the command that must succeed
    local description=$1
    shift
    if "$@"; then
        echo "ok: $description"
    else
        echo "FAIL: $description"
        exit 1
    fi
}
same() { [[ $1 == "$2" ]] || { printf 'got:      %q\nexpected: %q\n' "$1" "$2"; return 1; }; }
mode() { stat -c %a "$1"; }
EOF

echo "== sorvane as the user tester"
as_user tester <<'EOF'
source /tmp/checks.sh
data=$HOME/.local/share/sorvane
check "the installed sorvane keeps its data in ~/.local/share/sorvane" same "$(sorvane --where)" "$data"
check "its data folder is made 0700" same "$(mode "$data")" 700
check "XDG_DATA_HOME moves it" same "$(XDG_DATA_HOME=$HOME/xdg sorvane --where)" "$HOME/xdg/sorvane"
sorvane --init-store
check "--init-store made the store and data.ini there, owner only" \
    same "$(mode "$data/data.mdb") $(mode "$data/data.ini")" "600 600"

mkdir -p site/sub
printf '<html>\n<!-- start -->\nold\n<!-- end -->\n</html>\n' >site/a.html
printf 'x\r\n<!-- start -->\r\nold\r\nold2\r\n<!-- end -->\r\ny\r\n' >site/sub/b.html
printf '<!-- start -->\nold\n<!-- end -->\n' >site/c.txt
printf '\x90\x56\x82\xb5\x82\xa2\x8d\x73\nsecond\n' >content.txt # 新しい行 in code page 932

key=$(sed -n 's/^password=//p' "$data/data.ini")
# A new store's key is a raw key, x'...': its quotes are doubled inside the SQL string.
key=${key//\'/\'\'}
sqlcipher "$data/data.mdb" >/dev/null <<SQL
PRAGMA key = '$key';
INSERT INTO リスト (名称,フラグ,開始,終了,コンテンツ) VALUES('news','html','<!-- start -->','<!-- end -->','$HOME/content.txt');
INSERT INTO フォルダ (名称,フォルダ,フラグ) VALUES('news','$HOME/site/','含む');
SQL
check "the sqlcipher shell stored a list with the key from data.ini" \
    same "$(printf "PRAGMA key = '%s';\nSELECT 名称 FROM リスト;\n" "$key" | sqlcipher "$data/data.mdb" | tail -n 1)" news

# The windows are a module of their own; without a display, the offscreen platform keeps them up.
check "sorvane without arguments loads its windows and keeps them open" \
    eval '[[ $(QT_QPA_PLATFORM=offscreen timeout 5 sorvane >/dev/null 2>&1; echo $?) == 124 ]]'
output=$(sorvane --run-list news)
check "sorvane --run-list ran the list" same "$output" "更新終了！！"
check "a page with LF lines got the content in LF" \
    same "$(od -An -c site/a.html)" "$(printf '<html>\n<!-- start -->\n\x90\x56\x82\xb5\x82\xa2\x8d\x73\nsecond\n\n<!-- end -->\n</html>\n' | od -An -c)"
check "a page in a subfolder with CR LF lines got it in CR LF" \
    same "$(od -An -c site/sub/b.html)" "$(printf 'x\r\n<!-- start -->\r\n\x90\x56\x82\xb5\x82\xa2\x8d\x73\r\nsecond\r\n\r\n<!-- end -->\r\ny\r\n' | od -An -c)"
check "a file of another extension was left alone" \
    same "$(cat site/c.txt)" "$(printf '<!-- start -->\nold\n<!-- end -->')"
check "the scratch files lie in the data folder, owner only" same "$(mode "$data/dam.dat")" 600

tekmiro --init-store
check "tekmiro --init-store made its own store in ~/.local/share/tekmiro" \
    same "$(mode "$HOME/.local/share/tekmiro") $(mode "$HOME/.local/share/tekmiro/data.mdb")" "700 600"
EOF

echo "== sorvane as the user other and as root"
as_user other <<'EOF'
source /tmp/checks.sh
check "another user has a data folder of their own" same "$(sorvane --where)" "$HOME/.local/share/sorvane"
check "and cannot look into tester's" eval '! ls /home/tester/.local/share/sorvane >/dev/null 2>&1'
EOF
chroot "$root" env -i HOME=/root PATH=/usr/bin:/bin bash -s <<'EOF'
source /tmp/checks.sh
check "root, who could write /usr/bin, keeps its data per user too" same "$(sorvane --where)" /root/.local/share/sorvane
EOF

echo "== removing the package"
chroot "$root" env DEBIAN_FRONTEND=noninteractive apt-get purge -y -qq sorvane-tekmiro >"$work/purge.log" 2>&1 || {
    cat "$work/purge.log"
    echo "FAIL: the package does not go"
    exit 1
}
as_user tester <<'EOF'
source /tmp/checks.sh
check "the programs are gone" eval '! command -v sorvane && ! command -v tekmiro'
check "the users' data stayed" test -s .local/share/sorvane/data.mdb -a -s .local/share/sorvane/data.ini \
    -a -s .local/share/tekmiro/data.mdb -a -s .local/share/tekmiro/data.ini
check "and the pages as the run left them" grep -q second site/a.html
EOF

echo "package test passed"
