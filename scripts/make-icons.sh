#!/usr/bin/env bash
# Draws the program's icons (128: the application, 129: a preset document) at 32 and 16
# pixels in at most 16 colours, into src/resources/icons. Needs ImageMagick.
set -euo pipefail
out=$(cd "$(dirname "$0")/.." && pwd)/src/resources/icons
mkdir -p "$out"

# Application: three white keys on a dark square, a row of lit steps above them.
app() {
    local size=$1 file=$2
    local s=$((size / 16))  # pixels per unit of a 16-unit grid
    local draw=()
    for k in 0 1 2; do
        local x0=$(((2 + 4 * k) * s)) x1=$(((5 + 4 * k) * s - 1))
        draw+=(-fill white -draw "rectangle $x0,$((7 * s)) $x1,$((14 * s - 1))")
    done
    for k in 0 1; do
        local x0=$(((4 + 4 * k) * s)) x1=$(((7 + 4 * k) * s - 1))
        draw+=(-fill black -draw "rectangle $x0,$((7 * s)) $((x1 - s / 2)),$((11 * s - 1))")
    done
    for k in 0 1 2 3 4 5; do
        local colour=orange
        [ $((k % 2)) -eq 1 ] && colour=gray40
        local x0=$(((2 + 2 * k) * s))
        draw+=(-fill "$colour" -draw "rectangle $x0,$((2 * s)) $((x0 + s - 1)),$((4 * s - 1))")
    done
    convert -size "${size}x${size}" xc:none +antialias -fill '#202840' \
        -draw "roundrectangle 0,0 $((size - 1)),$((size - 1)) $((2 * s)),$((2 * s))" \
        "${draw[@]}" -colors 16 "PNG8:$out/$file"
}

# Document: a page with a folded corner and a grid of steps.
document() {
    local size=$1 file=$2
    local s=$((size / 16))
    local draw=()
    for row in 0 1 2; do
        for col in 0 1 2 3; do
            local colour=gray60
            [ $(((row + col) % 3)) -eq 0 ] && colour=orange
            local x0=$(((4 + 2 * col) * s)) y0=$(((6 + 3 * row) * s))
            draw+=(-fill "$colour" -draw "rectangle $x0,$y0 $((x0 + s - 1)),$((y0 + 2 * s - 1))")
        done
    done
    convert -size "${size}x${size}" xc:none +antialias -fill white -stroke '#202840' -strokewidth 1 \
        -draw "polygon $((2 * s)),0 $((11 * s)),0 $((14 * s - 1)),$((3 * s)) $((14 * s - 1)),$((size - 1)) $((2 * s)),$((size - 1))" \
        -fill '#c0c8e0' -draw "polygon $((11 * s)),0 $((11 * s)),$((3 * s)) $((14 * s - 1)),$((3 * s))" \
        -stroke none "${draw[@]}" -colors 16 "PNG8:$out/$file"
}

app 32 keytrig-32.png
app 16 keytrig-16.png
document 32 preset-32.png
document 16 preset-16.png
