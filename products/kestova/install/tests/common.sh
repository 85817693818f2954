# Shared by the install and package tests: checks and the real host's scanner.
# shellcheck shell=bash

fail() {
  echo "FAILED: $*" >&2
  exit 1
}

# A missing real component fails, unless KESTOVA_ALLOW_MISSING names it (exit 77: CTest's skip).
require() {
  local component=$1 program=$2
  [ -x "$program" ] && return
  case ",${KESTOVA_ALLOW_MISSING:-}," in
    *",$component,"*)
      echo "SKIPPED: $program is not installed (KESTOVA_ALLOW_MISSING names $component)"
      exit 77
      ;;
  esac
  fail "$program is not installed (scripts/install-deps; KESTOVA_ALLOW_MISSING=$component skips this test)"
}

SCANNER=/usr/lib/ardour7/ardour-vst3-scanner

# The regular files and links under a folder, relative to it, one a line, sorted.
files_under() {
  (cd "$1" && find . \( -type f -o -type l \) -printf '%P\n' | LC_ALL=C sort)
}

# Every entry under a folder with its type and mode, to tell whether anything changed.
snapshot() {
  (cd "$1" && find . -printf '%y %m %P\n' | LC_ALL=C sort)
}

# The width and height of a PNG, from its header.
png_size() {
  python3 - "$1" <<'EOF'
import struct, sys
data = open(sys.argv[1], "rb").read(24)
if data[:8] != b"\x89PNG\r\n\x1a\n" or data[12:16] != b"IHDR":
    sys.exit("not a PNG: " + sys.argv[1])
print("%dx%d" % struct.unpack(">II", data[16:24]))
EOF
}

# One key of the [Desktop Entry] group.
desktop_key() {
  sed -n "s/^$2=//p" "$1"
}

# Checks a desktop entry: valid, and naming the program it should start.
check_desktop_entry() {
  local entry=$1 exec=$2
  desktop-file-validate "$entry" || fail "desktop-file-validate rejects $entry"
  [ "$(desktop_key "$entry" Name)" = "Kestova" ] || fail "$entry: Name is not Kestova"
  [ -n "$(desktop_key "$entry" Comment)" ] || fail "$entry: no Comment"
  [ "$(desktop_key "$entry" Categories)" = "Audio;AudioVideo;Music;" ] || fail "$entry: Categories differ"
  [ "$(desktop_key "$entry" Icon)" = "kestova" ] || fail "$entry: Icon is not kestova"
  [ "$(desktop_key "$entry" Exec)" = "$exec" ] || fail "$entry: Exec is not $exec"
}

# Checks the icons of a share folder: one kestova.png per size, drawn at that size.
check_icons() {
  local share=$1 size
  for size in 16 22 24 32 48 64 128 256 512; do
    local png=$share/icons/hicolor/${size}x${size}/apps/kestova.png
    [ -f "$png" ] || fail "no icon $png"
    [ "$(png_size "$png")" = "${size}x${size}" ] || fail "$png is $(png_size "$png"), not ${size}x${size}"
  done
}

# Runs the scanner on a bundle with HOME and Ardour's folders under a scratch folder; it must list
# the class from that bundle's module and report no error.
scan_bundle() {
  local bundle=$1 home=$2 scratch=$3
  local out status=0
  out=$(env HOME="$home" XDG_CACHE_HOME="$scratch/cache" XDG_CONFIG_HOME="$scratch/config" \
          LD_LIBRARY_PATH=/usr/lib/ardour7 "$SCANNER" -v "$bundle" 2>&1) || status=$?
  [ "$status" -eq 0 ] || fail "the scanner exited with $status on $bundle: $out"
  grep -q "Found Plugin: Kestova" <<<"$out" || fail "the scanner did not list Kestova in $bundle: $out"
  grep -q "module=\"$bundle/Contents/x86_64-linux/Kestova.so\"" <<<"$out" ||
    fail "the scanner did not load $bundle/Contents/x86_64-linux/Kestova.so: $out"
  if grep -qi "\[error\]" <<<"$out"; then fail "the scanner reported an error on $bundle: $out"; fi
}

# Checks a copyright file in Debian's machine-readable format: its Format line, a Files stanza for
# each font the program carries, and a stand-alone License paragraph for every licence named.
check_copyright() {
  local file=$1
  [ -f "$file" ] || fail "no copyright file $file"
  python3 - "$file" <<'EOF' || fail "$file is not a whole machine-readable copyright file"
import re, sys
text = open(sys.argv[1], encoding="utf-8").read()
paragraphs = [p for p in re.split(r"\n\s*\n", text.strip()) if p.strip()]
fields = []
for p in paragraphs:
    f = {}
    for line in p.split("\n"):
        if line[:1] in (" ", "\t"):
            continue
        key, sep, value = line.partition(":")
        if not sep:
            sys.exit("a line that is neither a field nor a continuation: " + line)
        f[key] = value.strip()
    fields.append(f)
if fields[0].get("Format") != "https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/":
    sys.exit("the header names no copyright format 1.0")
files = [f for f in fields if "Files" in f]
if not files or files[0]["Files"] != "*":
    sys.exit("the first Files stanza is not Files: *")
for font in ("Inter-Regular.otf", "NotoSansCJK-Regular.ttc", "DejaVuSans.ttf"):
    if not any(font in f["Files"] for f in files):
        sys.exit("no Files stanza names " + font)
standalone = {f["License"] for f in fields if "License" in f and "Files" not in f and "Format" not in f}
for f in files:
    if not f.get("Copyright") or not f.get("License"):
        sys.exit("a Files stanza without Copyright or License: " + f["Files"])
    for name in re.split(r"\s+(?:and|or)\s+", f["License"]):
        if name not in standalone and name != "proprietary":
            sys.exit("no License paragraph for " + name)
for name in ("OFL-1.1", "bitstream-vera"):
    if name not in standalone:
        sys.exit("no License paragraph for " + name)
EOF
}
