#!/usr/bin/env bash
# Rebuilds the small JPEG fixtures in tests/data/jpeg from a 61 x 37 shrink of the shipped
# photograph (odd sizes, so partial MCUs and edge upsampling are exercised). Needs
# libjpeg-turbo-progs, imagemagick, a C compiler with libjpeg62-turbo-dev, and python3.
# The outputs are committed; run this only to change them.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
out=$here/jpeg
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$out"

djpeg -rgb -dct int -scale 1/8 "$root/data/image.jpg" >"$work/eighth.ppm"
convert "$work/eighth.ppm" -resize '61x37!' -depth 8 "$work/src.ppm"
convert "$work/src.ppm" -crop 1x1+30+18 +repage -depth 8 "$work/one.ppm"

cjpeg -quality 85 "$work/src.ppm" >"$out/color.jpg"
cjpeg -quality 85 -grayscale "$work/src.ppm" >"$out/grayscale.jpg"
cjpeg -quality 85 -progressive "$work/src.ppm" >"$out/progressive.jpg"
cjpeg -quality 85 -arithmetic "$work/src.ppm" >"$out/arithmetic.jpg"
cjpeg -quality 85 "$work/one.ppm" >"$out/one-pixel.jpg"

# ImageMagick writes four-component JPEGs as YCCK; recode4 writes both transforms from
# the same Adobe-inverted CMYK samples.
convert "$work/src.ppm" -colorspace CMYK -quality 95 "$work/magick-cmyk.jpg"
cc -O2 -o "$work/recode4" "$here/recode4.c" -ljpeg
"$work/recode4" cmyk "$work/magick-cmyk.jpg" "$out/cmyk.jpg"
"$work/recode4" ycck "$work/magick-cmyk.jpg" "$out/ycck.jpg"

python3 - "$out" <<'PY'
import sys, pathlib
out = pathlib.Path(sys.argv[1])

def segments(data):
    """Yields (marker, offset of the 0xFF, offset past the segment) up to the first SOS."""
    pos = 2
    while pos < len(data):
        marker = data[pos + 1]
        length = int.from_bytes(data[pos + 2:pos + 4], "big")
        yield marker, pos, pos + 2 + length
        if marker == 0xDA:
            return
        pos += 2 + length

color = (out / "color.jpg").read_bytes()
seg = {m: (start, end) for m, start, end in segments(color)}
sof_start, _ = seg[0xC0]
sos_start, scan_start = seg[0xDA]
scan_len = len(color) - 2 - scan_start

# Cut inside the first Huffman table segment.
dht_start, dht_end = seg[0xC4]
(out / "truncated-header.jpg").write_bytes(color[:(dht_start + dht_end) // 2])
# Cut halfway through the entropy-coded data.
(out / "truncated-scan.jpg").write_bytes(color[:scan_start + scan_len // 2])
# Everything but the final EOI marker.
(out / "truncated-end.jpg").write_bytes(color[:-2])

# 24 bytes in the middle of the scan overwritten with a pattern that holds no 0xFF (so no
# marker); libjpeg warns of extraneous bytes and decodes on.
corrupt = bytearray(color)
mid = scan_start + scan_len // 2
corrupt[mid:mid + 24] = bytes((0x5A + 37 * i) % 0xFF for i in range(24))
(out / "corrupt-scan.jpg").write_bytes(corrupt)

# 12-bit extended sequential: SOF0 -> SOF1, precision 8 -> 12. Only the header matters.
twelve = bytearray(color)
twelve[sof_start + 1] = 0xC1
twelve[sof_start + 4] = 12
(out / "twelve-bit.jpg").write_bytes(twelve)

# The scan names Huffman tables 2, which no DHT defines: the header reads, decoding fails.
undefined = bytearray(color)
count = undefined[sos_start + 4]
for i in range(count):
    undefined[sos_start + 6 + 2 * i] = 0x22
(out / "undefined-huffman.jpg").write_bytes(undefined)

# A 1 x 1 picture whose frame header claims 65500 x 65500.
bomb = bytearray((out / "one-pixel.jpg").read_bytes())
bsof, _ = {m: (s, e) for m, s, e in segments(bomb)}[0xC0]
bomb[bsof + 5:bsof + 9] = (65500).to_bytes(2, "big") * 2
(out / "claims-65500x65500.jpg").write_bytes(bomb)

# progressive.jpg's 10 scans followed by 100 more DC refinement scans of the first
# component (Ah=1, Al=0; a bogus progression libjpeg only warns about), each 11 bytes.
progressive = (out / "progressive.jpg").read_bytes()
assert progressive[-2:] == b"\xff\xd9"
refinement = bytes([0xFF, 0xDA, 0x00, 0x08, 0x01, 0x01, 0x00, 0x00, 0x00, 0x10, 0x00])
(out / "too-many-scans.jpg").write_bytes(progressive[:-2] + refinement * 100 + b"\xff\xd9")
PY
ls -l "$out"
