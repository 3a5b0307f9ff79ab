/* A client's view of the block: compiled as C11 against the public header
   alone, 64-bit and 32-bit. The header's own static assertions fail the
   build on a wrong layout; this program also checks the table at run time
   and prints it. */
#include <stdio.h>

#include "dbserver/memmap.h"

struct area {
    const char *name;
    size_t offset;
    size_t width;
    size_t expected_offset;
    size_t expected_width;
};

#define AREA(field, off, width) \
    { #field, offsetof(TMemMap, field), sizeof(((TMemMap *)0)->field), off, width }

int main(void) {
    const struct area areas[] = {
        AREA(alarm, 0x0000, 512),     AREA(wangle, 0x0200, 2048),   AREA(angaccel, 0x0A00, 2048),
        AREA(rangle, 0x1200, 2048),   AREA(rtorque, 0x1A00, 2048),  AREA(reserved0, 0x2200, 8),
        AREA(elapsedtime, 0x2208, 8), AREA(interlock, 0x2210, 256), AREA(cal, 0x2310, 96),
        AREA(torqueon, 0x2370, 256),  AREA(gain, 0x2470, 8),        AREA(reserved1, 0x2478, 514952),
    };
    int failures = 0;
    size_t i;
    for (i = 0; i < sizeof areas / sizeof areas[0]; ++i) {
        const struct area *a = &areas[i];
        const int ok = a->offset == a->expected_offset && a->width == a->expected_width;
        printf("%-12s 0x%04zX %6zu %s\n", a->name, a->offset, a->width, ok ? "ok" : "WRONG");
        failures += !ok;
    }
    if (sizeof(TMemMap) != 0x80000) {
        printf("size %zu WRONG\n", sizeof(TMemMap));
        ++failures;
    }
    printf("size 0x%zX, pointer %zu bits\n", sizeof(TMemMap), sizeof(void *) * 8);
    return failures == 0 ? 0 : 1;
}
