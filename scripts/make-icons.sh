#!/usr/bin/env bash
# Draws the program's icons (128: the application, 129: a preset document) into
# src/keytrig/resources/icons: as SVG on a 16-unit grid, and as PNG at 16 and 32 pixels in at most
# 16 colours and at 48, 64, 128 and 256 pixels smoothed, each from the same grid. Needs
# ImageMagick.
set -euo pipefail
out=$(cd "$(dirname "$0")/.." && pwd)/src/keytrig/resources/icons
mkdir -p "$out"

sizes=(16 32 48 64 128 256)
navy='#202840'
pale='#c0c8e0'
gray40='#666666'
gray60='#999999'
orange='#ffa500'

# Each picture is a list of shapes in grid units (one unit is size/16 pixels); a shape from
# unit a to unit b covers the pixels a*s .. b*s - 1:
#   rect X0 Y0 X1 Y1 COLOUR
#   round X0 Y0 X1 Y1 RADIUS COLOUR
#   polygon FILL STROKE X,Y ...   (a coordinate ending in "-" is the last pixel before it)

# Application: three white keys on a dark square, a row of lit steps above them.
app_shapes() {
    echo "round 0 0 16 16 2 $navy"
    for k in 0 1 2; do
        echo "rect $((2 + 4 * k)) 7 $((5 + 4 * k)) 14 white"
    done
    for k in 0 1; do
        echo "rect $((4 + 4 * k)) 7 $((6 + 4 * k)).5 11 black"
    done
    for k in 0 1 2 3 4 5; do
        local colour=$orange
        [ $((k % 2)) -eq 1 ] && colour=$gray40
        echo "rect $((2 + 2 * k)) 2 $((3 + 2 * k)) 4 $colour"
    done
}

# Document: a page with a folded corner and a grid of steps.
document_shapes() {
    echo "polygon white $navy 2,0 11,0 14-,3 14-,16- 2,16-"
    echo "polygon $pale $navy 11,0 11,3 14-,3"
    for row in 0 1 2; do
        for col in 0 1 2 3; do
            local colour=$gray60
            [ $(((row + col) % 3)) -eq 0 ] && colour=$orange
            local x=$((4 + 2 * col)) y=$((6 + 3 * row))
            echo "rect $x $y $((x + 1)) $((y + 2)) $colour"
        done
    done
}

# A grid coordinate in pixels at s pixels a unit: the first pixel of the unit, or with a
# trailing "-" the last pixel before it.
pixel() {
    awk -v u="${1%-}" -v s="$2" -v before="$([[ $1 == *- ]] && echo 1 || echo 0)" \
        'BEGIN { v = u * s; c = int(v); if (c < v) c++; print c - before }'
}

difference() {
    awk -v a="$1" -v b="$2" 'BEGIN { print b - a }'
}

svg() {
    echo '<svg xmlns="http://www.w3.org/2000/svg" width="16" height="16" viewBox="0 0 16 16">'
    while read -r kind rest; do
        # shellcheck disable=SC2086  # the shape's fields
        set -- $rest
        case $kind in
            rect)
                echo "  <rect x=\"$1\" y=\"$2\" width=\"$(difference "$1" "$3")\"" \
                    "height=\"$(difference "$2" "$4")\" fill=\"$5\"/>"
                ;;
            round)
                echo "  <rect x=\"$1\" y=\"$2\" width=\"$(difference "$1" "$3")\"" \
                    "height=\"$(difference "$2" "$4")\" rx=\"$5\" fill=\"$6\"/>"
                ;;
            polygon)
                local fill=$1 stroke=$2
                shift 2
                echo "  <polygon points=\"${*//-/}\" fill=\"$fill\" stroke=\"$stroke\"" \
                    "stroke-width=\"0.25\" stroke-linejoin=\"round\"/>"
                ;;
        esac
    done
    echo '</svg>'
}

png() {
    local size=$1 file=$2
    local s=$((size / 16))
    local draw=()
    while read -r kind rest; do
        # shellcheck disable=SC2086
        set -- $rest
        case $kind in
            rect)
                draw+=(-fill "$5" -draw "rectangle $(pixel "$1" $s),$(pixel "$2" $s) \
$(pixel "$3-" $s),$(pixel "$4-" $s)")
                ;;
            round)
                draw+=(-fill "$6" -draw "roundrectangle $(pixel "$1" $s),$(pixel "$2" $s) \
$(pixel "$3-" $s),$(pixel "$4-" $s) $(($5 * s)),$(($5 * s))")
                ;;
            polygon)
                local fill=$1 stroke=$2 points=()
                shift 2
                for point in "$@"; do
                    points+=("$(pixel "${point%,*}" $s),$(pixel "${point#*,}" $s)")
                done
                draw+=(-fill "$fill" -stroke "$stroke" -strokewidth $((s > 4 ? s / 4 : 1))
                    -draw "polygon ${points[*]}" -stroke none)
                ;;
        esac
    done
    if [ "$size" -le 32 ]; then
        convert -size "${size}x${size}" xc:none +antialias "${draw[@]}" -colors 16 \
            -define png:exclude-chunks=date,time "PNG8:$out/$file"
    else
        convert -size "${size}x${size}" xc:none "${draw[@]}" -define png:exclude-chunks=date,time \
            "PNG32:$out/$file"
    fi
}

app_shapes | svg >"$out/keytrig.svg"
document_shapes | svg >"$out/preset.svg"
for size in "${sizes[@]}"; do
    app_shapes | png "$size" "keytrig-$size.png"
    document_shapes | png "$size" "preset-$size.png"
done
