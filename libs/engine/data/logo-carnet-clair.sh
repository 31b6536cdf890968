#!/bin/sh
# Draws logo-carnet-clair.png, the light logo of the shooting-notebook template: a 512 × 512 RGBA
# picture on a transparent ground (a clapperboard over a rounded screen), with cairo.
# Run from anywhere: sh libs/engine/data/logo-carnet-clair.sh
set -eu
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cat > "$work/logo.c" <<'C'
#include <cairo.h>
#include <math.h>

static void rounded(cairo_t* cr, double x, double y, double w, double h, double r) {
    cairo_new_sub_path(cr);
    cairo_arc(cr, x + w - r, y + r, r, -M_PI / 2, 0);
    cairo_arc(cr, x + w - r, y + h - r, r, 0, M_PI / 2);
    cairo_arc(cr, x + r, y + h - r, r, M_PI / 2, M_PI);
    cairo_arc(cr, x + r, y + r, r, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr);
}

int main(int argc, char** argv) {
    (void)argc;
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 512, 512);
    cairo_t* cr = cairo_create(s);
    cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
    cairo_paint(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    /* the screen */
    cairo_set_source_rgba(cr, 0.957, 0.941, 0.965, 1.0);
    rounded(cr, 56, 196, 400, 260, 36);
    cairo_fill(cr);
    /* the clapper, tilted */
    cairo_save(cr);
    cairo_translate(cr, 64, 176);
    cairo_rotate(cr, -0.26);
    rounded(cr, 0, -72, 392, 64, 14);
    cairo_fill(cr);
    cairo_restore(cr);
    /* stripes on the clapper, cut out */
    cairo_save(cr);
    cairo_translate(cr, 64, 176);
    cairo_rotate(cr, -0.26);
    cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
    for (int i = 0; i < 5; ++i) {
        double x = 40 + i * 72;
        cairo_move_to(cr, x, -64);
        cairo_line_to(cr, x + 32, -64);
        cairo_line_to(cr, x + 10, -16);
        cairo_line_to(cr, x - 22, -16);
        cairo_close_path(cr);
    }
    cairo_fill(cr);
    cairo_restore(cr);
    /* a play mark cut out of the screen */
    cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
    cairo_move_to(cr, 220, 262);
    cairo_line_to(cr, 318, 326);
    cairo_line_to(cr, 220, 390);
    cairo_close_path(cr);
    cairo_fill(cr);
    cairo_destroy(cr);
    int rc = cairo_surface_write_to_png(s, argv[1]) != CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(s);
    return rc;
}
C
cc -O1 -o "$work/logo" "$work/logo.c" $(pkg-config --cflags --libs cairo) -lm
"$work/logo" "$here/logo-carnet-clair.png"
