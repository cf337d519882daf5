/* Preloaded into the demo by passes_per_second.py: counts the frames the program presents. Each call of
 * SDL_Flip adds one to a counter in a file that the script maps too, so the count is read from outside
 * without a system call in the program: the demo runs as fast as it would without it. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <stdint.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <unistd.h>

typedef int (*FlipFunction)(void* screen);

static volatile uint64_t* counter;
static FlipFunction realFlip;

__attribute__((constructor)) static void mapCounter(void)
{
    const char* path = getenv("Q47_FLIP_COUNTER");
    if (path == NULL) return;
    int file = open(path, O_RDWR);
    if (file < 0) return;
    void* shared = mmap(NULL, sizeof(uint64_t), PROT_READ | PROT_WRITE, MAP_SHARED, file, 0);
    close(file);
    if (shared != MAP_FAILED) counter = shared;
}

int SDL_Flip(void* screen)
{
    if (realFlip == NULL) realFlip = (FlipFunction)dlsym(RTLD_NEXT, "SDL_Flip");
    if (counter != NULL) __atomic_add_fetch(counter, 1, __ATOMIC_RELAXED);
    return realFlip(screen);
}
