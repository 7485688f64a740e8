/* Prints the X server's current cursor image (XFixes): "width height xhot yhot" on the first line, then
 * one line per row of ARGB pixels in hexadecimal. Built and run by test_cursor.py. */
#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>
#include <stdio.h>

int main(void) {
    Display* d = XOpenDisplay(NULL);
    int event, error;
    if (d == NULL || !XFixesQueryExtension(d, &event, &error)) return 1;
    XFixesCursorImage* c = XFixesGetCursorImage(d);
    if (c == NULL) return 2;
    printf("%d %d %d %d\n", c->width, c->height, c->xhot, c->yhot);
    for (int y = 0; y < c->height; ++y) {
        for (int x = 0; x < c->width; ++x) printf("%08lx ", c->pixels[y * c->width + x] & 0xFFFFFFFFul);
        printf("\n");
    }
    XFree(c);
    XCloseDisplay(d);
    return 0;
}
