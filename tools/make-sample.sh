#!/bin/sh
# Makes ペルモラ's sample folders for a first look, in the folder given
# (`make run` passes ${XDG_DATA_HOME:-~/.local/share}/pelmora):
#   sample/   a base folder with three themes of numbered pictures
#   カメラ/    beside it, a source folder of pictures named as a camera names them
# A folder that already exists is left exactly as it is. Each is drawn into a
# temporary folder first and moved into place whole, so an interrupted run
# leaves no half-made sample behind.
#
# The pictures are drawn here: colour gradients with simple shapes, no text,
# written as 24-bit BMP files by awk and printf. The JPEG ones are converted
# from those with cjpeg (Debian package libjpeg-turbo-progs); without cjpeg
# every picture stays a BMP.
set -eu

if [ $# -ne 1 ]; then
    echo "usage: $0 FOLDER" >&2
    exit 2
fi
top=$1

# bmp FILE WIDTH HEIGHT GRADIENT FROM TO SHAPES
#   GRADIENT: v (top to bottom), h (left to right), d (diagonal), r (radial)
#   FROM, TO: colours as rrggbb
#   SHAPES: ";"-separated, painted in order; positions and sizes are fractions
#   of the picture (radii of its shorter side):
#     c X Y R COLOUR            disc
#     o X Y R1 R2 COLOUR        ring
#     r X0 Y0 X1 Y1 COLOUR      rectangle
#     t X0 Y0 X1 Y1 X2 Y2 COLOUR triangle
bmp() {
    printf '%b' "$(LC_ALL=C awk -v w="$2" -v h="$3" -v grad="$4" -v from="$5" -v to="$6" -v shapes="$7" '
function hex(s, i, v) {
    v = 0
    for (i = 1; i <= length(s); i++)
        v = v * 16 + index("0123456789abcdef", tolower(substr(s, i, 1))) - 1
    return v
}
function byte(v) { printf "\\0%03o", v }
function le16(v) { byte(v % 256); byte(int(v / 256) % 256) }
function le32(v) { le16(v % 65536); le16(int(v / 65536)) }
function side(ax, ay, bx, by, px, py) { return (bx - ax) * (py - ay) - (by - ay) * (px - ax) }
function inside(k, px, py,   d1, d2, d3, dx, dy) {
    if (kind[k] == "c") {
        dx = px - a[k, 1] * w; dy = py - a[k, 2] * h
        return dx * dx + dy * dy <= (a[k, 3] * m) ^ 2
    }
    if (kind[k] == "o") {
        dx = px - a[k, 1] * w; dy = py - a[k, 2] * h
        d1 = dx * dx + dy * dy
        return d1 >= (a[k, 3] * m) ^ 2 && d1 <= (a[k, 4] * m) ^ 2
    }
    if (kind[k] == "r")
        return px >= a[k, 1] * w && px < a[k, 3] * w && py >= a[k, 2] * h && py < a[k, 4] * h
    d1 = side(a[k, 1] * w, a[k, 2] * h, a[k, 3] * w, a[k, 4] * h, px, py)
    d2 = side(a[k, 3] * w, a[k, 4] * h, a[k, 5] * w, a[k, 6] * h, px, py)
    d3 = side(a[k, 5] * w, a[k, 6] * h, a[k, 1] * w, a[k, 2] * h, px, py)
    return (d1 >= 0 && d2 >= 0 && d3 >= 0) || (d1 <= 0 && d2 <= 0 && d3 <= 0)
}
BEGIN {
    m = w < h ? w : h
    r0 = hex(substr(from, 1, 2)); g0 = hex(substr(from, 3, 2)); b0 = hex(substr(from, 5, 2))
    r1 = hex(substr(to, 1, 2)); g1 = hex(substr(to, 3, 2)); b1 = hex(substr(to, 5, 2))
    n = split(shapes, list, ";")
    for (k = 1; k <= n; k++) {
        f = split(list[k], word, " ")
        kind[k] = word[1]
        for (i = 2; i < f; i++)
            a[k, i - 1] = word[i] + 0
        sr[k] = hex(substr(word[f], 1, 2)); sg[k] = hex(substr(word[f], 3, 2)); sb[k] = hex(substr(word[f], 5, 2))
    }
    pad = (4 - (w * 3) % 4) % 4
    data = (w * 3 + pad) * h
    printf "BM"; le32(54 + data); le32(0); le32(54)
    le32(40); le32(w); le32(h); le16(1); le16(24); le32(0); le32(data); le32(2835); le32(2835); le32(0); le32(0)
    for (y = h - 1; y >= 0; y--) {
        for (x = 0; x < w; x++) {
            if (grad == "v") t = y / (h - 1)
            else if (grad == "h") t = x / (w - 1)
            else if (grad == "d") t = (x / (w - 1) + y / (h - 1)) / 2
            else { t = sqrt((x - w / 2) ^ 2 + (y - h / 2) ^ 2) / sqrt((w / 2) ^ 2 + (h / 2) ^ 2) }
            r = r0 + (r1 - r0) * t; g = g0 + (g1 - g0) * t; b = b0 + (b1 - b0) * t
            for (k = 1; k <= n; k++)
                if (inside(k, x + 0.5, y + 0.5)) { r = sr[k]; g = sg[k]; b = sb[k] }
            byte(int(b)); byte(int(g)); byte(int(r))
        }
        for (i = 0; i < pad; i++) byte(0)
    }
}')" > "$1"
}

# picture FILE ...: as bmp, converted to JPEG when FILE ends in .jpg or .JPG.
picture() {
    file=$1
    shift
    case $file in
    *.jpg | *.JPG)
        if command -v cjpeg > /dev/null 2>&1; then
            bmp "$file.bmp" "$@"
            cjpeg -quality 90 -outfile "$file" "$file.bmp"
            rm -f "$file.bmp"
        else
            bmp "${file%.*}.bmp" "$@"
        fi
        ;;
    *)
        bmp "$file" "$@"
        ;;
    esac
}

# place NAME: moves the drawn folder $work to $top/NAME unless that exists.
place() {
    mv -n -T "$work" "$top/$1"
    rm -rf "$work"
}

mkdir -p "$top"

if [ ! -e "$top/sample" ]; then
    echo "Making the sample base folder $top/sample"
    work=$(mktemp -d "$top/.sample.XXXXXX")
    mkdir "$work/旅行" "$work/家族" "$work/花"
    # Mountains under a sun; a boat on the sea; a sunset.
    picture "$work/旅行/旅行001.jpg" 320 240 v 87ceeb fff4d6 \
        "c .78 .24 .11 ffcc33;t -.1 1 .32 .32 .74 1 4a7a5a;t .26 .54 .32 .32 .38 .54 f4f4f4;t .4 1 .72 .42 1.1 1 3f6b4f;t .66 .5 .72 .42 .78 .5 f4f4f4"
    picture "$work/旅行/旅行002.jpg" 320 240 v 1e90ff 003366 \
        "r 0 0 1 .45 9fd3f5;c .2 .2 .09 fff0a0;r 0 .78 1 1 e8d3a0;t .45 .62 .6 .62 .52 .3 ffffff;r .4 .62 .66 .68 8b4513"
    picture "$work/旅行/旅行003.bmp" 240 320 v ff7e5f feb47b \
        "c .5 .62 .3 ffdd55;r 0 .66 1 1 2b4f81;r .2 .72 .8 .74 ffe9a8;r .35 .8 .65 .82 ffe9a8"
    # Three people in a meadow; a house with a tree.
    picture "$work/家族/家族001.jpg" 320 240 d fde2e4 cde8f6 \
        "r 0 .8 1 1 8fc97a;t .16 .95 .3 .5 .44 .95 d9534f;c .3 .42 .1 f2c29b;t .42 .95 .56 .44 .7 .95 337ab7;c .56 .36 .11 e0ac84;t .68 .95 .77 .64 .86 .95 5cb85c;c .77 .58 .07 f5cfa8"
    picture "$work/家族/家族002.jpg" 320 240 v a8d8ff e6f7ff \
        "r 0 .85 1 1 7cb85c;r .3 .45 .7 .88 f0e0c0;t .24 .46 .5 .18 .76 .46 b5473a;r .46 .64 .56 .88 6b4226;r .35 .52 .43 .62 87cefa;r .58 .52 .66 .62 87cefa;r .84 .55 .87 .88 6b4226;c .855 .45 .13 3c8d3c"
    # A pink blossom; tulips; a sunflower.
    picture "$work/花/花001.jpg" 320 240 r fffaf0 f7c6d0 \
        "c .5 .3 .16 f06292;c .65 .45 .16 f06292;c .59 .68 .16 f06292;c .41 .68 .16 f06292;c .35 .45 .16 f06292;c .5 .5 .1 ffd54f"
    picture "$work/花/花002.bmp" 320 240 v e3f2fd ffffff \
        "r 0 .82 1 1 6d4c41;r .245 .35 .265 .84 388e3c;c .255 .33 .11 e53935;r .495 .28 .515 .84 388e3c;c .505 .26 .12 fdd835;r .745 .4 .765 .84 388e3c;c .755 .38 .1 8e24aa"
    picture "$work/花/花003.jpg" 240 320 v 81d4fa e1f5fe \
        "r .48 .5 .52 1 2e7d32;t .5 .75 .72 .64 .52 .7 43a047;o .5 .38 .18 .4 ffc107;c .5 .38 .19 6d4c41"
    place sample
fi

if [ ! -e "$top/カメラ" ]; then
    echo "Making the sample source folder $top/カメラ"
    work=$(mktemp -d "$top/.camera.XXXXXX")
    picture "$work/IMG_0101.JPG" 320 240 h ff9a9e fad0c4 "c .3 .5 .2 ffffff;c .7 .5 .12 ff6f91"
    picture "$work/IMG_0102.JPG" 320 240 d a18cd1 fbc2eb "t .1 .9 .5 .1 .9 .9 ffffff;c .5 .62 .12 7b1fa2"
    picture "$work/IMG_0103.JPG" 240 320 v 84fab0 8fd3f4 "r .2 .2 .8 .8 ffffff;r .35 .35 .65 .65 26a69a"
    picture "$work/IMG_0104.JPG" 320 240 r fddb92 d1fdff "o .5 .5 .2 .3 ff7043;o .5 .5 .36 .42 ffab40;c .5 .5 .1 ffffff"
    picture "$work/IMG_0105.JPG" 320 240 h 30cfd0 330867 "c .25 .7 .1 ffeb3b;c .5 .5 .14 ffc107;c .75 .3 .18 ff9800"
    picture "$work/IMG_0106.JPG" 320 240 v 0c3483 a2b6df "r 0 .7 1 1 1b5e20;t .1 .7 .2 .3 .3 .7 2e7d32;t .6 .7 .72 .2 .84 .7 388e3c;c .85 .15 .06 fffde7"
    picture "$work/IMG_0107.bmp" 320 240 d f6d365 fda085 "r .1 .1 .45 .9 ffffff;r .55 .1 .9 .9 ffffff;c .275 .5 .12 ef5350;c .725 .5 .12 42a5f5"
    picture "$work/IMG_0108.BMP" 240 320 r e0c3fc 8ec5fc "c .5 .3 .15 ffffff;c .5 .55 .2 ffffff;c .5 .3 .05 37474f"
    place カメラ
fi
