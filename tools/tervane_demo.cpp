// Smoke program: loads the library and reports it is there.
#include <cstdio>

#include "tervane_hdr.h"

int main(int argc, char **argv)
{
    (void)argc;
    (void)argv;
    std::printf("libtervaneHDR loaded\n");
    return 0;
}
