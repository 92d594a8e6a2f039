/*
 * Loads the library by its file name with dlopen, as a program that does not
 * link it does, and prints the number of cameras it counts.
 *   load_library LIBRARY [--expect N]   exit 1 unless exactly N are counted
 */
#include <dlfcn.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

typedef int32_t (*CountCameras)(void);

int main(int argc, char** argv) {
    if (argc != 2 && !(argc == 4 && strcmp(argv[2], "--expect") == 0)) {
        fprintf(stderr, "usage: load_library LIBRARY [--expect N]\n");
        return 2;
    }
    void* library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (library == NULL) {
        fprintf(stderr, "%s\n", dlerror());
        return 2;
    }
    CountCameras count;
    *(void**)&count = dlsym(library, "TarvexGetDeviceNumber");
    if (count == NULL) {
        fprintf(stderr, "no TarvexGetDeviceNumber in %s\n", argv[1]);
        return 2;
    }
    int32_t cameras = count();
    printf("%d\n", (int)cameras);
    return argc == 4 && cameras != atoi(argv[3]) ? 1 : 0;
}
