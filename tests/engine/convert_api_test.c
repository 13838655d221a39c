/* SPDX-License-Identifier: MIT */
/* The engine's C interface from C: a conversion each way and its message, the options
 * that decide what happens to an existing output, the refusals of wrong arguments, the
 * pixel limit of each conversion while others run beside it on other threads, and
 * messages cut short at a character's boundary. Its files are made in the working
 * folder and removed at the end; the module is the one beside the test program. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <kobmp/convert.h>

#if defined(_WIN32)
#include <windows.h>
#include <process.h>
/* Runs koConvertFile through a table of cases, then through odd arguments, then from several
   threads at once, on one engine that main opens and closes. The parts depend on their order: main
   writes the source BMP, the table makes engine-out.png from it, and the threads read that PNG.
   Failed checks are counted rather than ending the run, and the count decides the exit status. */
#define MODULE_NAME "kobmp.dll"
#else
#include <pthread.h>
#define MODULE_NAME "kobmp.so"
#endif

/* Raised by CHECK without a lock, so CHECK belongs on the main thread; the worker threads count in
   thread_failures instead. */
static int failures = 0;
static koConvertEngine* engine = NULL;

/* The do-while makes the macro a single statement, so it can follow an if without braces. A
   failure is printed and counted, and the run goes on. */
#define CHECK(condition, what)                                                        \
    do {                                                                              \
        if (!(condition)) {                                                           \
            fprintf(stderr, "%s:%d: %s: %s\n", __FILE__, __LINE__, what, #condition); \
            ++failures;                                                               \
        }                                                                             \
    } while (0)

/* Writes the lowest byte first, as BMP stores its numbers: put(at, 54, 4) gives 54, 0, 0, 0. More
   than 4 bytes would shift a 32-bit value too far. */
static void put(unsigned char* at, unsigned value, int bytes) {
    for (int i = 0; i < bytes; ++i) at[i] = (unsigned char)(value >> (8 * i));
}

/* A 4 x 2 BMP of 24 bits in three colours. */
static void write_bmp(const char* path) {
    /* 78 bytes: a 14-byte file header, a 40-byte info header and two rows of 12. Fields not set
       below stay 0. */
    unsigned char file[14 + 40 + 24] = {'B', 'M'};
    put(file + 2, sizeof file, 4);
    /* The pixels start right after both headers, 14 + 40 = 54. */
    put(file + 10, 54, 4);
    put(file + 14, 40, 4);
    put(file + 18, 4, 4);
    put(file + 22, 2, 4);
    put(file + 26, 1, 2);
    put(file + 28, 24, 2);
    /* A row of 4 pixels is 12 bytes, a multiple of 4, so there is no padding and the 8 pixels can
       be written as one run. With i % 3, pixels 0, 1 and 2 get (255, 0, 40), (0, 255, 40) and (0,
       0, 40) in blue, green, red. */
    for (int i = 0; i < 8; ++i) {
        unsigned char* pixel = file + 54 + 3 * i;
        pixel[0] = (unsigned char)(i % 3 == 0 ? 255 : 0);
        pixel[1] = (unsigned char)(i % 3 == 1 ? 255 : 0);
        pixel[2] = 40;
    }
    FILE* out = fopen(path, "wb");
    fwrite(file, 1, sizeof file, out);
    fclose(out);
}

/* The expected bytes may not exceed the 8 of head nor contain a zero, since strlen measures them.
   A missing or shorter file gives 0. */
static int starts_with(const char* path, const char* bytes) {
    char head[8] = {0};
    FILE* in = fopen(path, "rb");
    if (in == NULL) return 0;
    const size_t read = fread(head, 1, strlen(bytes), in);
    fclose(in);
    return read == strlen(bytes) && memcmp(head, bytes, read) == 0;
}

/* One call of koConvertFile and what it must give. The fields from flags to max_pixels, type among
   them, go into the options unchanged. */
struct conversion {
    const char* what;
    const char* source;
    const char* destination;
    uint32_t flags;
    const char* type;
    int32_t quality;
    int32_t frame;
    uint64_t max_pixels;
    int32_t code;
    const char* in_message; /* a part of the message */
    const char* magic;      /* what the destination starts with afterwards, or NULL */
};

/* The order matters, as rows use files left by earlier ones. The PNG of the first row is the
   source of the second, whose BMP is then the existing output that is refused, skipped and
   replaced. The picture has 4 x 2 = 8 pixels, so a limit of 7 refuses it and 8 lets it pass; the
   refused conversion comes first and must leave no file, or the next row would meet an existing
   output. */
static const struct conversion conversions[] = {
    {"BMP to PNG", "engine-in.bmp", "engine-out.png", 0, NULL, 0, 0, 0, KOCONVERT_OK, "PNG rgb24",
     "\x89PNG"},
    {"PNG to BMP with RLE", "engine-out.png", "engine-out.bmp", KOCONVERT_RLE, NULL, 0, 0, 0,
     KOCONVERT_OK, "(from PNG 4 x 2 rgb24)", "BM"},
    {"an existing output", "engine-in.bmp", "engine-out.bmp", 0, NULL, 0, 0, 0, KOCONVERT_FAILED,
     "exists; give --force", "BM"},
    {"an existing output skipped", "engine-in.bmp", "engine-out.bmp", KOCONVERT_SKIP_EXISTING, NULL,
     0, 0, 0, KOCONVERT_SKIPPED, "skipped", "BM"},
    {"an existing output replaced, its type given", "engine-in.bmp", "engine-out.bmp",
     KOCONVERT_FORCE | KOCONVERT_FORCE24 | KOCONVERT_NO_SYNC, "tiff", 0, 0, 0, KOCONVERT_OK,
     "TIFF rgb24", "II*"},
    {"JPEG at a quality", "engine-in.bmp", "engine-out.jpg", 0, NULL, 75, 0, 0, KOCONVERT_OK,
     "JPEG rgb24", "\xff\xd8"},
    {"no second frame", "engine-in.bmp", "engine-frame.png", 0, NULL, 0, 2, 0, KOCONVERT_FAILED,
     "frame", NULL},
    {"over the pixel limit", "engine-out.png", "engine-limit.bmp", 0, NULL, 0, 0, 7,
     KOCONVERT_FAILED, "more than the image limit of 7", NULL},
    {"at the pixel limit", "engine-out.png", "engine-limit.bmp", 0, NULL, 0, 0, 8, KOCONVERT_OK,
     "bit palette", "BM"},
    {"a missing input", "engine-missing.png", "engine-missing.bmp", 0, NULL, 0, 0, 0,
     KOCONVERT_FAILED, "engine-missing.png", NULL},
    {"an unknown type", "engine-in.bmp", "engine-x.bmp", 0, "webp", 0, 0, 0,
     KOCONVERT_INVALID_ARGUMENT, "unknown type", NULL},
    {"a quality out of range", "engine-in.bmp", "engine-x.jpg", 0, NULL, 101, 0, 0,
     KOCONVERT_INVALID_ARGUMENT, "quality", NULL},
    {"a negative frame", "engine-in.bmp", "engine-x.png", 0, NULL, 0, -1, 0,
     KOCONVERT_INVALID_ARGUMENT, "frame", NULL},
    {"an unknown flag", "engine-in.bmp", "engine-x.png", 0x8000u, NULL, 0, 0, 0,
     KOCONVERT_INVALID_ARGUMENT, "flags", NULL},
};

/* Removed before the run as well as after it: an output left by an earlier run would make the
   first conversion fail, as it has no force flag. */
static const char* scratch[] = {"engine-in.bmp",      "engine-out.png",     "engine-out.bmp",
                                "engine-out.jpg",     "engine-limit.bmp",   "engine-thread0.bmp",
                                "engine-thread1.bmp", "engine-thread2.bmp", "engine-thread3.bmp"};

static void run_table(void) {
    for (size_t i = 0; i < sizeof conversions / sizeof conversions[0]; ++i) {
        const struct conversion* c = &conversions[i];
        koConvertOptions options = {0};
        /* The record states its own size; check_arguments shows that another size is refused. */
        options.size = sizeof options;
        options.flags = c->flags;
        options.type = c->type;
        options.quality = c->quality;
        options.frame = c->frame;
        options.max_pixels = c->max_pixels;
        char message[1024];
        const int32_t code =
            koConvertFile(engine, c->source, c->destination, &options, message, sizeof message);
        CHECK(code == c->code, c->what);
        CHECK(strstr(message, c->in_message) != NULL, c->what);
        /* Also checked after a refusal or a skip, where it shows that the existing file still
           starts as before. */
        if (c->magic != NULL) CHECK(starts_with(c->destination, c->magic), c->what);
        if (code != c->code || strstr(message, c->in_message) == NULL) {
            fprintf(stderr, "  %s: code %d, message \"%s\"\n", c->what, (int)code, message);
        }
    }
}

static void check_arguments(void) {
    char message[256];
    koConvertOptions old = {0};
    /* Everything else in the record is zero, so the size alone is at fault. */
    old.size = sizeof old - 8;
    CHECK(koConvertFile(engine, "engine-in.bmp", "engine-x.png", &old, message, sizeof message) ==
              KOCONVERT_INVALID_ARGUMENT,
          "a record of the wrong size");
    CHECK(koConvertFile(NULL, "engine-in.bmp", "engine-x.png", NULL, message, sizeof message) ==
              KOCONVERT_INVALID_ARGUMENT,
          "no engine");
    CHECK(koConvertFile(engine, NULL, "engine-x.png", NULL, NULL, 0) == KOCONVERT_INVALID_ARGUMENT,
          "no source, nor a message buffer");
    /* Starts as something other than NULL, so that the check below proves a failed open sets it to
       NULL. */
    koConvertEngine* none = (koConvertEngine*)&message;
    CHECK(koConvertOpen("engine-no-such-module.so", &none, message, sizeof message) ==
                  KOCONVERT_FAILED &&
              none == NULL && strstr(message, "cannot load the module") != NULL,
          "a missing module");
    koConvertClose(NULL);
    /* "engine-é-missing.png: ..." cut inside the é keeps the whole character out. */
    char cut[9];
    /* The buffer has room for 8 bytes and the end. Byte 8 would be the first half of the two-byte
       character, so only the 7 bytes of "engine-" may stay. */
    CHECK(koConvertFile(engine, "engine-\xc3\xa9-missing.png", "engine-x.bmp", NULL, cut,
                        sizeof cut) == KOCONVERT_FAILED &&
              strcmp(cut, "engine-") == 0,
          "a message cut at a character");
    CHECK(koConvertFile(engine, "engine-missing.png", "engine-x.bmp", NULL, cut, 1) ==
                  KOCONVERT_FAILED &&
              cut[0] == '\0',
          "a message with room for its end alone");
}

/* Threads converting at once, every other one under a limit its picture is over: each
 * conversion gets its own limit whatever the others run with. */
#define THREADS 4
/* An even number, so each thread makes six conversions under the limit of 7 and six without it. */
#define ROUNDS 12
/* One slot for each thread, so no lock is needed; the main thread reads them once the threads have
   ended. */
static int thread_failures[THREADS];

/* Each thread writes a file of its own, while the source is shared and only read. */
static void convert_in_thread(int n) {
    char destination[32];
    snprintf(destination, sizeof destination, "engine-thread%d.bmp", n);
    for (int round = 0; round < ROUNDS; ++round) {
        koConvertOptions options = {0};
        options.size = sizeof options;
        /* From a thread's second successful round its output already exists, so without the force
           flag those conversions would fail. */
        options.flags = KOCONVERT_FORCE | KOCONVERT_NO_SYNC;
        /* In round 0 threads 1 and 3 are limited, in round 1 threads 0 and 2, and so on. The
           threads do not wait for each other between rounds. */
        const int limited = (n + round) % 2;
        options.max_pixels = limited ? 7 : 0;
        char message[512];
        const int32_t code =
            koConvertFile(engine, "engine-out.png", destination, &options, message, sizeof message);
        if (code != (limited ? KOCONVERT_FAILED : KOCONVERT_OK)) ++thread_failures[n];
    }
}

#if defined(_WIN32)
/* The thread's number travels inside the pointer itself, so no thread reads the loop variable
   while the main thread changes it. */
static unsigned __stdcall thread_main(void* n) {
    convert_in_thread((int)(intptr_t)n);
    return 0;
}
#else
static void* thread_main(void* n) {
    convert_in_thread((int)(intptr_t)n);
    return NULL;
}
#endif

static void check_threads(void) {
#if defined(_WIN32)
    HANDLE threads[THREADS];
    for (int i = 0; i < THREADS; ++i) {
        threads[i] = (HANDLE)_beginthreadex(NULL, 0, thread_main, (void*)(intptr_t)i, 0, NULL);
    }
    WaitForMultipleObjects(THREADS, threads, TRUE, INFINITE);
    /* A handle from _beginthreadex stays open after its thread ends and has to be closed by the
       caller. */
    for (int i = 0; i < THREADS; ++i) CloseHandle(threads[i]);
#else
    pthread_t threads[THREADS];
    for (int i = 0; i < THREADS; ++i) {
        pthread_create(&threads[i], NULL, thread_main, (void*)(intptr_t)i);
    }
    /* Joining also makes the threads' counts visible to the main thread before they are read
       below. */
    for (int i = 0; i < THREADS; ++i) pthread_join(threads[i], NULL);
#endif
    for (int i = 0; i < THREADS; ++i) CHECK(thread_failures[i] == 0, "conversions on threads");
}

int main(int argc, char** argv) {
    (void)argc;
    /* The module beside this program. */
    char module[4096];
    snprintf(module, sizeof module, "%s", argv[0]);
    char* end = module + strlen(module);
    while (end > module && end[-1] != '/' && end[-1] != '\\') --end;
    /* Replaces the program's name after the last separator: "build/test" becomes "build/kobmp.so".
       Without a separator, end is the start of the buffer and the bare module name is left. */
    snprintf(end, sizeof module - (size_t)(end - module), "%s", MODULE_NAME);

    char message[1024];
    if (koConvertOpen(module, &engine, message, sizeof message) != KOCONVERT_OK) {
        fprintf(stderr, "cannot open the engine on %s: %s\n", module, message);
        return 1;
    }
    for (size_t i = 0; i < sizeof scratch / sizeof scratch[0]; ++i) remove(scratch[i]);
    write_bmp("engine-in.bmp");
    run_table();
    check_arguments();
    check_threads();
    /* The threads have been joined by now, so no conversion is still using the engine. */
    koConvertClose(engine);
    for (size_t i = 0; i < sizeof scratch / sizeof scratch[0]; ++i) remove(scratch[i]);
    if (failures == 0) printf("engine C interface: all checks pass\n");
    return failures == 0 ? 0 : 1;
}
