/*
 * A host that links both installed libraries instead of loading the filter:
 * it calls entry points by their exported names and through the table, and
 * sets and removes the reader buffer option (112) through brindle. It is built as C99 through
 * pkg-config and as C++11 through the CMake package, so that both public
 * headers are compiled in both languages. Prints "link_host: ok".
 */
#include <dbasefilter/dbasefilter.h>
#include <brindle.h>

#include <stdio.h>

static int Fail(const char *what) {
    fprintf(stderr, "link_host: %s\n", what);
    return 1;
}

int main(void) {
    VwEntry table[VwEntryTableSize];
    uint16_t byName = 0, byTable = 0;
    uint32_t value = 0;
    uint32_t size = sizeof value;
    int i;

    for (i = 0; i < VwEntryTableSize; ++i) table[i] = NULL;
    VwGetRtns(table, VwInterfaceVersion);
    if (table[VwEntryGetInfo] == NULL) return Fail("VwGetRtns left VwGetInfo out");
    if (VwGetInfo(&byName, VwInfoColumnCap) != 1 ||
        ((VwGetInfoFn)table[VwEntryGetInfo])(&byTable, VwInfoColumnCap) != 1 || byName != 400 || byTable != 400)
        return Fail("VwGetInfo does not give the column cap");

    if (UTSetGlobalOption(112, 4) != 0) return Fail("option 112 cannot be set");
    if (UTGetGlobalOption(112, &value, &size) != 0 || value != 4) return Fail("option 112 does not read back");
    if (UTRemoveGlobalOption(112) != 0 || UTGetGlobalOption(112, &value, &size) == 0)
        return Fail("option 112 is still set after its removal");

    printf("link_host: ok\n");
    return 0;
}
