/* For the Wine tests: Allegro's text, flood fill and 24-bit gouraud sprite drawn onto memory
 * bitmaps whose pixels lie above 4 GB, where a 64-bit address kept in a 32-bit long loses its top
 * half (the first changes of allegro-4.4.3.1-win64.patch). Prints one line per drawing; exit code
 * 0 when each drew, 1 when one did not (a lost address crashes instead). */
#include <allegro.h>
#include <stdio.h>
#include <string.h>
#include <winalleg.h>

/* A bitmap of Allegro's whose rows are moved into memory at `where`, above 4 GB. */
static BITMAP* bitmap_at(unsigned long long where, int depth, int w, int h) {
    BITMAP* bmp = create_bitmap_ex(depth, w, h);
    size_t row = (size_t)w * ((depth + 7) / 8);
    unsigned char* pixels =
        VirtualAlloc((void*)where, row * h, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
    int y;

    if (!bmp || !pixels || (unsigned long long)pixels >> 32 == 0) {
        printf("no memory above 4 GB at %llx\n", where);
        exit(1);
    }
    for (y = 0; y < h; y++)
        bmp->line[y] = pixels + row * y;
    clear_to_color(bmp, 0);
    return bmp;
}

static int report(const char* what, int drawn) {
    printf("%s above 4 GB: %s\n", what, drawn ? "drawn" : "NOT drawn");
    return drawn;
}

int main(void) {
    BITMAP *bmp, *sprite;
    int all = 1;

    install_allegro(SYSTEM_NONE, &errno, atexit);

    set_color_depth(16);
    bmp = bitmap_at(0x7f0000000000ULL, 16, 64, 16);
    textout_ex(bmp, font, "Hi", 0, 0, makecol(255, 255, 255), -1);
    all &= report("text", getpixel(bmp, 1, 1) || getpixel(bmp, 2, 2) || getpixel(bmp, 3, 3));
    clear_to_color(bmp, 0);
    floodfill(bmp, 5, 5, makecol(255, 0, 0));
    all &= report("flood fill", getpixel(bmp, 60, 15) == makecol(255, 0, 0));

    set_color_depth(24);
    bmp = bitmap_at(0x7f0000100000ULL, 24, 64, 16);
    sprite = bitmap_at(0x7f0000200000ULL, 24, 8, 8);
    clear_to_color(sprite, makecol(200, 100, 50));
    set_trans_blender(0, 0, 0, 255);
    draw_gouraud_sprite(bmp, sprite, 0, 0, 255, 255, 255, 255);
    all &= report("24-bit gouraud sprite", getpixel(bmp, 4, 4) != 0);

    fflush(stdout);
    return all ? 0 : 1;
}
END_OF_MAIN()
